// What someone who may write the exchange or data folders, or who answers in the processor's place, could
// try; each case is an attack that worked before and must not now.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "cert/pfx_file.h"
#include "core/log_writer.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/whole_file.h"
#include "sdc/processor_json.h"
#include "sdc/tform_http.h"
#include "support/temp_dir.h"

namespace telvano::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Attack {
  const char* name;
  std::function<void(const TempDir&)> run;
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

class Security : public ::testing::TestWithParam<Attack> {};

TEST_P(Security, TheAttackFails) { GetParam().run(TempDir()); }

// A processor that answers one byte every 200 ms, for ever (until the client goes).
class TricklingServer {
 public:
  TricklingServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_socket, 1);
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      const int client = ::accept(m_socket, nullptr, nullptr);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
      bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (open && !m_stop) {
        std::this_thread::sleep_for(200ms);
        open = ::send(client, "x", 1, MSG_NOSIGNAL) == 1;
      }
      ::close(client);
    });
  }
  ~TricklingServer() {
    m_stop = true;
    ::shutdown(m_socket, SHUT_RDWR);
    m_thread.join();
    ::close(m_socket);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

const Attack kAttacks[] = {
    {"ALinkPlantedAsTheLogFile",
     [](const TempDir& dir) {
       const fs::path victim = dir.Path() / "victim";
       WriteFileBytes(victim, "root's file\n");
       fs::create_directory(dir.Path() / "Logs");
       fs::create_symlink(victim, dir.Path() / "Logs" / "TELVANO_log.txt");
       core::Configuration configuration;
       configuration.LogsDir = (dir.Path() / "Logs").string();
       platform::ManualClock clock;
       EXPECT_ANY_THROW(core::LogWriter(configuration, clock).AppendLogLine("TELVANO_log.txt", "line"));
       EXPECT_EQ(ReadFileBytes(victim), "root's file\n");
     }},
    {"AFifoPlantedAsTheLogFile",
     [](const TempDir& dir) {
       fs::create_directory(dir.Path() / "Logs");
       ASSERT_EQ(::mkfifo((dir.Path() / "Logs" / "TELVANO_log.txt").c_str(), 0666), 0);
       core::Configuration configuration;
       configuration.LogsDir = (dir.Path() / "Logs").string();
       platform::ManualClock clock;
       EXPECT_ANY_THROW(core::LogWriter(configuration, clock).AppendLogLine("TELVANO_log.txt", "line"));
     }},
    {"AHardLinkPlantedAtTheOldTemporaryName",
     [](const TempDir& dir) {
       const fs::path victim = dir.Path() / "victim";
       WriteFileBytes(victim, "keep me\n");
       fs::create_hard_link(victim, dir.Path() / ".start_info.txt.tmp");
       platform::WriteFileDurably((dir.Path() / "start_info.txt").string(), "OK\r\n");
       EXPECT_EQ(ReadFileBytes(victim), "keep me\n");
       EXPECT_EQ(ReadFileBytes(dir.Path() / "start_info.txt"), "OK\r\n");
     }},
    {"AKeyIsNeverReadableByOthersWhileItIsWritten",
     [](const TempDir& dir) {
       const std::string key = (dir.Path() / "AB12_key.pem").string();
       platform::WriteFileDurably(key, "-----BEGIN PRIVATE KEY-----\n", 0600);
       struct stat info {};
       ASSERT_EQ(::stat(key.c_str(), &info), 0);
       EXPECT_EQ(info.st_mode & 0077, 0u);
       for (const auto& entry : fs::directory_iterator(dir.Path())) EXPECT_EQ(entry.path().string(), key);
     }},
    {"AFifoSwappedInForAnInputAfterTheScan",
     [](const TempDir& dir) {
       const fs::path input = dir.Path() / "INV_NS_1.csv";
       ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0);  // nobody ever writes into it: a blocking open would hang
       EXPECT_THROW(platform::ReadRegularFile(input.string(), 1024), platform::NotRegularFileError);
       fs::remove(input);
       fs::create_symlink("/etc/passwd", input);
       EXPECT_THROW(platform::ReadRegularFile(input.string(), 1 << 20), platform::NotRegularFileError);
     }},
    {"AHelperProgramThatOthersMayReplace",
     [](const TempDir& dir) {
       const fs::path runTime = dir.Path() / "RunTime";
       fs::create_directory(runTime);
       const fs::path program = runTime / "Ostrapo";
       WriteFileBytes(program, "#!/bin/sh\ntouch \"$0.ran\"\n");
       fs::permissions(program, fs::perms::owner_all);
       EXPECT_EQ(platform::UntrustedProgramReason(program.string()), "");
       fs::permissions(program, fs::perms::group_write, fs::perm_options::add);
       EXPECT_NE(platform::UntrustedProgramReason(program.string()), "");
       fs::permissions(program, fs::perms::group_write, fs::perm_options::remove);
       fs::permissions(runTime, fs::perms::others_write, fs::perm_options::add);  // the folder: it can be swapped
       std::string why;
       EXPECT_EQ(platform::StartDetached(program.string(), {}, &why), -1);
       EXPECT_NE(why.find("may be written by others"), std::string::npos) << why;
       std::this_thread::sleep_for(100ms);
       EXPECT_FALSE(fs::exists(runTime / "Ostrapo.ran"));
     }},
    {"AProcessorThatTricklesForEver",
     [](const TempDir& dir) {
       TricklingServer server;
       core::Configuration configuration;
       configuration.ArchiveDir = dir.Path().string();
       core::WorkingState state;
       state.WorkUrl = server.Url();
       sdc::TFormHTTP http(configuration, state);
       http.SetTimeouts({2000ms, std::chrono::seconds(2), std::chrono::seconds(1)});
       const auto started = std::chrono::steady_clock::now();
       http.CallLPFR(sdc::kOpStatus, "", "");
       EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
       EXPECT_EQ(http.ResponseCode, -1);
       EXPECT_NE(http.ErrorText.find("deadline"), std::string::npos) << http.ErrorText;
     }},
    {"AnAnswerNestedOrCountedBeyondReason",
     [](const TempDir&) {
       EXPECT_TRUE(sdc::ParseProcessorJson(std::string(100000, '[') + std::string(100000, ']')).is_discarded());
       std::string many = "[0";
       for (int i = 0; i < 300000; ++i) many += ",0";
       EXPECT_TRUE(sdc::ParseProcessorJson(many + "]").is_discarded());
       EXPECT_FALSE(sdc::ParseProcessorJson(R"({"taxItems":[{"label":"A","amount":1.0}]})").is_discarded());
     }},
    {"ACertificateFileThatAsksForEndlessKeyDerivation",
     [](const TempDir& dir) {
       const fs::path key = dir.Path() / "k.pem";
       const fs::path cert = dir.Path() / "c.pem";
       const fs::path pfx = dir.Path() / "slow.pfx";
       const std::string make =
           "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key.string() + " -out " + cert.string() +
           " -days 2 -subj /CN=slow 2>/dev/null && openssl pkcs12 -export -in " + cert.string() + " -inkey " +
           key.string() + " -passout pass:x -iter 1200000 -out " + pfx.string();
       ASSERT_EQ(std::system(make.c_str()), 0);
       try {
         cert::ReadPfxFile(pfx.string(), "x", "2.5.4.97", "2.5.4.3");
         ADD_FAILURE() << "the file was opened";
       } catch (const cert::PfxError& error) {
         EXPECT_NE(std::string(error.what()).find("iteracija"), std::string::npos) << error.what();
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Attacks, Security, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvano::testing
