// The virtual processor over HTTPS: client certificate of the configured CA, TLS 1.2, PAC header.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "sim_client.h"
#include "support/pfr_sim_fixture.h"

namespace telvano::testing {
namespace {

using pfrsim::SimOptions;

class PfrSimVpfr : public ::testing::Test {
 protected:
  // One PKI for the whole suite: generating one takes about a second.
  static void SetUpTestSuite() { pki = std::make_unique<TestPki>(std::vector<std::string>{"--serial", "0A1B2C3D"}); }
  static void TearDownTestSuite() { pki.reset(); }
  void SetUp() override {
    simulator = StartVpfrSimulator(*pki);
    client = SimClient{simulator->BaseUrl(), "ABC123", pki->ClientCert(), pki->ClientKey(), {}};
  }

  static std::unique_ptr<TestPki> pki;
  std::unique_ptr<pfrsim::PfrSimulator> simulator;
  SimClient client;
};

std::unique_ptr<TestPki> PfrSimVpfr::pki;

// A TLS handshake with the given protocol range; true when it succeeds.
bool Handshake(int port, int minVersion, int maxVersion, const std::string& cert, const std::string& key) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, minVersion);
  SSL_CTX_set_max_proto_version(context, maxVersion);
  SSL_CTX_use_certificate_file(context, cert.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM);
  BIO* connection = BIO_new_ssl_connect(context);
  BIO_set_conn_hostname(connection, ("127.0.0.1:" + std::to_string(port)).c_str());
  const bool connected = BIO_do_connect(connection) == 1 && BIO_do_handshake(connection) == 1;
  // With TLS 1.3 a refused client certificate shows only when reading; TLS 1.2 fails in the handshake.
  BIO_free_all(connection);
  SSL_CTX_free(context);
  ERR_clear_error();
  return connected;
}

TEST_F(PfrSimVpfr, AnswersWithCertificateAndPac) {
  EXPECT_EQ(simulator->BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(client.Get("/api/v3/attention").status, 200);
  const auto status = ParseJson(client.Get("/api/v3/status").body);
  EXPECT_EQ(status["uid"], "YJLQTEQR");
  EXPECT_FALSE(status.contains("gsc"));  // the VPFR's field set
  EXPECT_FALSE(status.contains("deviceSerialNumber"));
  EXPECT_TRUE(status.contains("allTaxRates"));
  const auto environment = ParseJson(client.Get("/api/v3/environment-parameters").body);
  EXPECT_EQ(environment["environmentName"], "СУФ Развој");

  // No PIN on a VPFR, and the invoice is signed with the VPFR's own UID.
  EXPECT_EQ(client.Post("/api/v3/pin", "1234").status, 404);
  auto training = OneItemInvoice();
  training["invoiceType"] = "Training";
  const auto signedReply = client.Post("/api/v3/invoices", training.dump());
  ASSERT_EQ(signedReply.status, 200) << signedReply.body;
  const auto answer = ParseJson(signedReply.body);
  EXPECT_EQ(answer["requestedBy"], "YJLQTEQR");
  EXPECT_EQ(answer["signedBy"], "VPFR0001");
  EXPECT_EQ(answer["invoiceNumber"], "YJLQTEQR-VPFR0001-1");
  EXPECT_EQ(answer["mrc"], "01-1001-YJLQTEQR");
}

TEST_F(PfrSimVpfr, WrongOrMissingPacIs401WithAJsonBody) {
  SimClient wrong = client;
  wrong.pac = "XYZ999";
  const auto refused = wrong.Get("/api/v3/status");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(ParseJson(refused.body)["message"], "Unauthorized");
  SimClient none = client;
  none.pac.clear();
  EXPECT_EQ(none.Post("/api/v3/invoices", OneItemInvoice().dump()).status, 401);
  EXPECT_EQ(simulator->TotalCounter(), 0u);
}

TEST_F(PfrSimVpfr, HandshakeFailsWithoutCertificateOrWithAnotherCa) {
  SimClient anonymous = client;
  anonymous.clientCert.clear();
  anonymous.clientKey.clear();
  EXPECT_FALSE(anonymous.Get("/api/v3/status").answered);
  SimClient foreign = client;
  foreign.clientCert = pki->OtherClientCert();
  foreign.clientKey = pki->OtherClientKey();
  EXPECT_FALSE(foreign.Get("/api/v3/status").answered);
  EXPECT_TRUE(simulator->Requests().empty());
}

TEST_F(PfrSimVpfr, OnlyTls12IsSpoken) {
  EXPECT_TRUE(Handshake(simulator->Port(), TLS1_2_VERSION, TLS1_2_VERSION, pki->ClientCert(), pki->ClientKey()));
  EXPECT_FALSE(Handshake(simulator->Port(), TLS1_3_VERSION, TLS1_3_VERSION, pki->ClientCert(), pki->ClientKey()));
  EXPECT_FALSE(Handshake(simulator->Port(), TLS1_1_VERSION, TLS1_1_VERSION, pki->ClientCert(), pki->ClientKey()));
}

TEST_F(PfrSimVpfr, DropWorksOverTls) {
  simulator->QueueFault("/api/v3/status", pfrsim::Fault::Dropped());
  EXPECT_FALSE(client.Get("/api/v3/status").answered);
  EXPECT_EQ(client.Get("/api/v3/status").status, 200);
}

TEST_F(PfrSimVpfr, PemFilesForTelvanoAndPfxFiles) {
  const TestPki& pki = *PfrSimVpfr::pki;
  EXPECT_EQ(pki.ClientSerial(), "0A1B2C3D");
  TempDir certificates;
  pki.WriteClientPems(certificates.Path(), pki.ClientSerial());
  EXPECT_EQ(ReadFileBytes(certificates.Path() / "0A1B2C3D_cert.pem"), ReadFileBytes(pki.ClientCert()));
  const std::string key = ReadFileBytes(certificates.Path() / "0A1B2C3D_key.pem");
  EXPECT_NE(key.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);  // no pass phrase
  EXPECT_GT(ReadFileBytes(pki.ClientPfx()).size(), 1000u);
  EXPECT_GT(ReadFileBytes(pki.ClientLegacyP12()).size(), 1000u);

  // The VPFR accepts the PEM files as written for TELVANO.
  const SimClient telvano{simulator->BaseUrl(), "ABC123", (certificates.Path() / "0A1B2C3D_cert.pem").string(),
                         (certificates.Path() / "0A1B2C3D_key.pem").string(), {}};
  EXPECT_EQ(telvano.Get("/api/v3/attention").status, 200);
}

}  // namespace
}  // namespace telvano::testing
