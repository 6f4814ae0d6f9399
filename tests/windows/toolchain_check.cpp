// Checks that the Windows build's libraries work on Windows (under Wine),
// each used the way the launcher uses it: libzip writes and reads back an
// archive by a wide file name and catches a damaged entry by its CRC, RE2
// matches with its Unicode tables, curl fetches from a loopback HTTP server,
// and cpp-httplib's single header serves on loopback.
//
// scripts/windows-toolchain-check starts the HTTP server and names it in
// TWK_CHECK_PORT; the JSON file it serves holds TWK_CHECK_TOKEN.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include <tl/expected.hpp>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The variable's value, empty when it is not set.
std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A fresh folder under the temp folder, removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("twk-check-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct Entry {
  std::string name;
  std::string content;
  bool stored;  // stored as it is, so a byte of it can be found in the file
};

// Opens an archive by its wide name, as the launcher does on Windows.
zip_t* openZip(const fs::path& file, int flags, std::string& error) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_win32w_create(file.c_str(), 0, -1, &err);
  zip_t* za = src ? zip_open_from_source(src, flags, &err) : nullptr;
  if (!za) {
    error = zip_error_strerror(&err);
    if (src) zip_source_free(src);
  }
  zip_error_fini(&err);
  return za;
}

void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
  std::string error;
  zip_t* za = openZip(file, ZIP_CREATE | ZIP_TRUNCATE, error);
  ASSERT_NE(za, nullptr) << error;
  for (const Entry& e : entries) {
    zip_source_t* data = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    zip_int64_t index = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(za);
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0), 0);
  }
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Reads one entry whole; on failure, libzip's error code.
tl::expected<std::string, int> readEntry(zip_t* za, const std::string& name) {
  zip_file_t* f = zip_fopen(za, name.c_str(), 0);
  if (!f) return tl::unexpected(zip_error_code_zip(zip_get_error(za)));
  std::string out;
  char buf[4096];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  int code = n < 0 ? zip_error_code_zip(zip_file_get_error(f)) : ZIP_ER_OK;
  zip_fclose(f);
  if (code != ZIP_ER_OK) return tl::unexpected(code);
  return out;
}

TEST(Zip, WritesAndReadsBackByWideNameAndCatchesADamagedEntry) {
  TempDir dir;
  const fs::path file = dir.path / fs::path(u8"mods-\u00e4\u00f6\u00fc-\u6a21\u7ec4.zip");
  const std::vector<Entry> entries = {
      {"BepInEx/config/valheim.cfg", std::string(2000, 'x') + "[General]\nEnabled = true\n", false},
      {"plugins/\u00fcber.dll", "0123456789-stored-payload-0123456789", true},
  };
  ASSERT_NO_FATAL_FAILURE(writeZip(file, entries));
  ASSERT_TRUE(fs::exists(file));

  std::string error;
  zip_t* za = openZip(file, ZIP_RDONLY | ZIP_CHECKCONS, error);
  ASSERT_NE(za, nullptr) << error;
  ASSERT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(entries.size()));
  for (const Entry& e : entries) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, e.name.c_str(), 0, &st), 0) << e.name;
    // The CRC written is the one of the content.
    auto crc = crc32(0L, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size()));
    EXPECT_EQ(st.crc, crc) << e.name;
    auto read = readEntry(za, e.name);
    ASSERT_TRUE(read.has_value()) << e.name << ": libzip error " << read.error();
    EXPECT_EQ(*read, e.content) << e.name;
  }
  zip_discard(za);

  // One byte of the stored entry changed in the file: reading it fails on
  // the CRC, the other entry still reads.
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t at = bytes.find(entries[1].content);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] ^= 0x20;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  za = openZip(file, ZIP_RDONLY, error);
  ASSERT_NE(za, nullptr) << error;
  auto damaged = readEntry(za, entries[1].name);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error(), ZIP_ER_CRC);
  EXPECT_TRUE(readEntry(za, entries[0].name).has_value());
  zip_discard(za);
}

TEST(Re2, MatchesNamePatternAndUnicodeClasses) {
  struct Case {
    const char* pattern;
    std::string text;
    bool matches;
  };
  const std::string name = "^[a-z0-9][a-z0-9-]{0,40}$";
  const Case cases[] = {
      {name.c_str(), "a", true},
      {name.c_str(), "valheim-plus-2", true},
      {name.c_str(), std::string(41, 'a'), true},
      {name.c_str(), std::string(42, 'a'), false},
      {name.c_str(), "", false},
      {name.c_str(), "-lead", false},
      {name.c_str(), "Upper", false},
      {name.c_str(), "under_score", false},
      {name.c_str(), "tr\u00e4ger", false},
      {name.c_str(), "trailing\n", false},
      // These need the generated Unicode tables.
      {"^\\p{Greek}+$", "\u03b1\u03b2\u03b3", true},
      {"^\\p{Greek}+$", "abc", false},
      {"^\\pL+$", "Gr\u00f6\u00dfe", true},
      {"^(?i)\u03c3+$", "\u03a3\u03c2\u03c3", true},
      {"^(?i)\u00e4$", "\u00c4", true},
  };
  for (const Case& c : cases) {
    RE2 re(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern << ": " << re.error();
    EXPECT_EQ(RE2::PartialMatch(c.text, re), c.matches) << c.pattern << " on \"" << c.text << '"';
  }
}

struct Reply {
  long status = 0;
  std::string body;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

tl::expected<Reply, std::string> get(const std::string& url) {
  CURL* h = curl_easy_init();
  if (!h) return tl::unexpected(std::string("curl_easy_init failed"));
  Reply reply;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK) return tl::unexpected(std::string(curl_easy_strerror(rc)) + ": " + error);
  return reply;
}

TEST(Curl, IsBuiltWithSchannelAndZlibForHttpOnly) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
  EXPECT_NE(info->libz_version, nullptr);
  std::vector<std::string> protocols;
  for (const char* const* p = info->protocols; *p; ++p) protocols.emplace_back(*p);
  EXPECT_EQ(protocols, (std::vector<std::string>{"http", "https"}));
}

TEST(Curl, GetsJsonFromLoopbackServer) {
  const std::string port = envText("TWK_CHECK_PORT");
  const std::string token = envText("TWK_CHECK_TOKEN");
  ASSERT_FALSE(port.empty()) << "TWK_CHECK_PORT names the loopback server";
  ASSERT_FALSE(token.empty()) << "TWK_CHECK_TOKEN is the token its file holds";

  auto reply = get("http://127.0.0.1:" + port + "/check.json");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  auto doc = nlohmann::json::parse(reply->body, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << reply->body;
  EXPECT_EQ(doc.value("token", ""), token);

  auto missing = get("http://127.0.0.1:" + port + "/missing.json");
  ASSERT_TRUE(missing.has_value()) << missing.error();
  EXPECT_EQ(missing->status, 404);
}

TEST(Httplib, ServesOnLoopback) {
  httplib::Server server;
  server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("hello " + req.get_param_value("name"), "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  auto reply = get("http://127.0.0.1:" + std::to_string(port) + "/hello?name=w%C3%B6rld");
  server.stop();
  serving.join();
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "hello w\u00f6rld");
}

}  // namespace
