// A taxpayer's PFX file imported as the VPFR working certificate, against the simulated VPFR.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "certificate_fixture.h"
#include "db/settings.h"
#include "pfr-sim/pfr_simulator.h"
#include "support/pfr_sim_fixture.h"

namespace telvano::cert::testing {
namespace {

namespace fs = std::filesystem;
using telvano::testing::ReadFileBytes;
using telvano::testing::TestPki;
using telvano::testing::WriteFileBytes;
using C = CertificateComponent;

constexpr const char* kPac = "ABC123";

// A port that was free a moment ago: the client certificate must carry the VPFR's address before the VPFR
// (which needs the PKI's server certificate) can start.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A PKCS#12 file holding only the certificate.
void WriteWithoutKey(const std::string& certificatePem, const std::string& path) {
  BIO* in = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
  X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
  PKCS12* pkcs12 = PKCS12_create("test1234", "no key", nullptr, certificate, nullptr, 0, 0, 0, 0, 0);
  BIO* out = BIO_new_file(path.c_str(), "wb");
  i2d_PKCS12_bio(out, pkcs12);
  BIO_free(out);
  PKCS12_free(pkcs12);
  X509_free(certificate);
  BIO_free(in);
}

class PfxImportTest : public CertificateFixture, public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const int port = FreePort();
    s_pki = new TestPki({"--url", "https://127.0.0.1:" + std::to_string(port) + "/", "--ou", "PJ 01 Centar"});
    pfrsim::SimOptions options;
    options.port = port;
    options.pac = kPac;
    s_simulator = telvano::testing::StartVpfrSimulator(*s_pki, options).release();
  }
  static void TearDownTestSuite() {
    delete s_simulator;
    delete s_pki;
  }

  PfxImportTest() { m_configuration.SdcCaFile = s_pki->CaCert(); }

  // Puts `file` (of the PKI, or any path) into CertificateDir and presses "Sačuvaj" with `password`.
  void Import(const std::string& file, const std::string& password, const std::string& pac = kPac,
              const std::string& developerTin = "") {
    fs::copy_file(file, fs::path(m_configuration.CertificateDir) / fs::path(file).filename(),
                  fs::copy_options::overwrite_existing);
    ChooseNew(false, pac);
    m_form.FormShow();
    ASSERT_EQ(m_form.Mode(), CertificateMode::NewVpfr);
    ASSERT_EQ(m_form.PfxFileName(), fs::path(file).filename().string());
    m_form.LEPasswordChange(password);
    if (!developerTin.empty()) m_form.LEDeveloperTinChange(developerTin);
    m_messages.calls.clear();
    m_form.PanelImportCertificateClick();
  }

  void RemovePfxFiles() {
    for (const std::string& name : CertificateFiles()) {
      if (name.ends_with(".pfx") || name.ends_with(".p12"))
        fs::remove(fs::path(m_configuration.CertificateDir) / name);
    }
  }

  static TestPki* s_pki;
  static pfrsim::PfrSimulator* s_simulator;
};

TestPki* PfxImportTest::s_pki = nullptr;
pfrsim::PfrSimulator* PfxImportTest::s_simulator = nullptr;

class PfxEncryptionTest : public PfxImportTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PfxEncryptionTest, TheFileBecomesTheWorkingCertificateWithItsPemFilesAndRow) {
  const std::string serial = s_pki->ClientSerial();
  Import(s_pki->File(GetParam()), s_pki->PfxPassword(), kPac, "987654321");
  ASSERT_EQ(m_messages.Last(), "info:Sertifikat obrađen!") << ::testing::PrintToString(m_messages.calls);

  EXPECT_EQ(m_state.WorkSerial, serial);
  EXPECT_EQ(m_state.WorkUrl, s_simulator->BaseUrl());  // the address the certificate carries, without "/"
  EXPECT_EQ(m_state.WorkPin, kPac);
  EXPECT_EQ(
      CertificateRows("serial, ind_act, ind_lpfr, sub_tin, sub_c, sub_cn, sub_o, sub_ou, sub_st, sub_l, "
                      "sub_street, iss_cn, iss_o, srv_url, env_name"),
      std::vector<std::string>{serial +
                               "|Y|N|123456789|RS|Test Taxpayer 01|TEST DOO|PJ 01 Centar|Beograd|"
                               "Beograd|Test Street 1|TELVANO Test CA|TELVANO Test|" +
                               s_simulator->BaseUrl() + "|СУФ Развој"});
  const auto row = m_connection->QueryFirst("select not_before, not_after, pfx_cert, pfx_key from cert_se");
  const std::regex opensslDate(R"([A-Z][a-z]{2} [ 123][0-9] \d\d:\d\d:\d\d \d{4} GMT)");
  EXPECT_TRUE(std::regex_match((*row)[0].AsString(), opensslDate)) << (*row)[0].AsString();
  EXPECT_TRUE(std::regex_match((*row)[1].AsString(), opensslDate)) << (*row)[1].AsString();

  // The PEM files the transport reads: the client certificate as the PKI wrote it, the key without a pass
  // phrase and readable by the owner only; the row keeps the same two texts.
  const std::string stem = m_configuration.CertificateDir + "/" + serial;
  EXPECT_EQ(ReadFileBytes(stem + "_cert.pem"), ReadFileBytes(s_pki->ClientCert()));
  EXPECT_EQ((*row)[2].AsString(), ReadFileBytes(stem + "_cert.pem"));
  EXPECT_EQ((*row)[3].AsString(), ReadFileBytes(stem + "_key.pem"));
  EXPECT_TRUE((*row)[3].AsString().starts_with("-----BEGIN PRIVATE KEY-----"));
  struct stat info {};
  ASSERT_EQ(::stat((stem + "_key.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(m_backups, std::vector<std::string>{"_INIT"});  // taken before any file was written
  EXPECT_EQ(db::ReadSetting(*m_connection, "DEVELOPER_TIN"), "987654321");
  EXPECT_EQ(m_connection->QueryFirst("select it_type from inv_response")->operator[](0).AsString(), "TS");
  EXPECT_EQ(m_form.Mode(), CertificateMode::Show);
  EXPECT_EQ(m_form.Text(C::LEPassword), "");

  // The same certificate again: refused before anything is touched.
  const std::string keyBefore = ReadFileBytes(stem + "_key.pem");
  Import(s_pki->File(GetParam()), s_pki->PfxPassword());
  EXPECT_EQ(m_messages.Last(), "info:" + std::string(kCertificateFailedText) + "Sertifikat " + serial +
                                   " je već u bazi / The certificate " + serial + " is already stored" +
                                   kCheckPasswordOrPacText);
  EXPECT_EQ(CertificateRows("serial").size(), 1u);
  EXPECT_EQ(ReadFileBytes(stem + "_key.pem"), keyBefore);
  EXPECT_EQ(m_backups.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ModernAndLegacy, PfxEncryptionTest,
                         ::testing::Values("client.pfx", "client-legacy.p12"));

struct ImportFailure {
  const char* name;
  std::string file;  // a name of the PKI's folder, or one the case writes itself
  const char* password;
  const char* pac;
  std::string shownStart;   // the text after "Obrada sertifikata NIJE uspela!\n\n"
  bool backedUp;            // the failure came after the backup
  std::string urlOid = {};  // another address attribute than the configured one
  bool backupFails = false;
};

TEST_F(PfxImportTest, AFailedImportChangesNothing) {
  WriteFileBytes(m_root / "text.pfx", "not a certificate");
  WriteWithoutKey(ReadFileBytes(s_pki->ClientCert()), m_root / "nokey.p12");
  const ImportFailure cases[] = {
      {"wrong password", s_pki->ClientPfx(), "TEST1234", kPac,
       "Pogrešna lozinka sertifikata / Wrong certificate password: client.pfx", false},
      {"not PKCS#12", m_root / "text.pfx", "test1234", kPac, "Fajl nije PKCS#12 sertifikat", false},
      {"no key", m_root / "nokey.p12", "test1234", kPac,
       "Fajl sertifikata nema privatni ključ / The certificate file holds no private key: nokey.p12", false},
      {"no address", s_pki->ClientPfx(), "test1234", kPac, "Sertifikat ne sadrži adresu VPFR-a (1.2.3.4)",
       false, "1.2.3.4"},
      {"backup fails", s_pki->ClientPfx(), "test1234", kPac, "BACKUP nije sačuvan!", true, {}, true},
      // The VPFR refuses a certificate of a CA it does not trust: the TLS handshake fails.
      {"foreign CA", s_pki->File("other-client.pfx"), "test1234", kPac,
       "Connection error / Greška pri povezivanju\n\n", true},
      {"wrong PAC", s_pki->ClientPfx(), "test1234", "XXX999", "PAC is invalid / PAC je neispravan\n\n", true},
  };
  for (const ImportFailure& c : cases) {
    SCOPED_TRACE(c.name);
    RemovePfxFiles();
    m_backups.clear();
    m_backupFails = c.backupFails;
    m_configuration.CertUrlOid = c.urlOid.empty() ? core::kDefaultCertUrlOid : c.urlOid;
    Import(c.file, c.password, c.pac);
    const std::string shown = m_messages.Last();
    EXPECT_TRUE(shown.starts_with("info:" + std::string(kCertificateFailedText) + c.shownStart)) << shown;
    EXPECT_EQ(m_backups.size(), c.backedUp ? 1u : 0u);
    EXPECT_TRUE(CertificateRows("serial").empty());
    for (const std::string& name : CertificateFiles()) EXPECT_FALSE(name.ends_with(".pem")) << name;
    EXPECT_EQ(m_state.WorkSerial, "");
    EXPECT_FALSE(m_state.WorkIsLpfr);
    EXPECT_EQ(m_state.WorkPin, c.pac);  // the operator may try again without a new login
    EXPECT_EQ(m_form.Mode(), CertificateMode::NewVpfr);
    EXPECT_EQ(m_form.Text(C::LEPassword), "");
  }
}

}  // namespace
}  // namespace telvano::cert::testing
