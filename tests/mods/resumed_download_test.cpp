// A download cut off goes on where it stopped, for the community server's
// mod archives and for packages (behind their redirect): a loopback host
// that answers Range with If-Range as the peers do, or ignores it, changes
// the file between the tries, gives only a weak validator or refuses the
// range. Each way the file that lands is whole and verified, and the second
// try fetches only what the way allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/files.h"
#include "base/sha256.h"
#include "mods/download.h"
#include "net/resume.h"
#include "profiles/package_download.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

std::string bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4093 + seed) & 0xFF);
  return s;
}

// How the host answers the second try.
enum class Host { honours, honoursByDate, ignoresRange, fileChanged, weakTagOnly, refusesRange };

struct Case {
  const char* name;
  Host host;
  bool resumes;  // the second try fetches only the rest
};

const Case cases[] = {
    {"Range with If-Range by ETag", Host::honours, true},
    {"Range with If-Range by Last-Modified", Host::honoursByDate, true},
    {"a host that ignores Range", Host::ignoresRange, false},
    {"the file changed between the tries", Host::fileChanged, false},
    {"only a weak ETag", Host::weakTagOnly, false},
    {"a host that refuses the range (416)", Host::refusesRange, false},
};

class ResumedDownload : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    loadConf();
    for (const char* path : {"/api/launcher/modfile", "/files/pkg.zip"}) {
      srv_.get(path, [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    }
    // The package address answers with a redirect to its file, as the
    // package host does.
    srv_.get("/package/download/pkg", [](auto&, httplib::Response& res) { res.set_redirect("/files/pkg.zip"); });
    srv_.start();
    ASSERT_TRUE(setServer(srv_.url()));
  }

  // The first try is cut after 90 %; the second answers as the case says.
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    ++tries_;
    const bool first = tries_ == 1;
    const std::string& file = first || host_ != Host::fileChanged ? old_ : fresh_;
    const std::string tag = first || host_ != Host::fileChanged ? "\"v1\"" : "\"v2\"";
    if (host_ == Host::weakTagOnly) {
      res.set_header("ETag", "W/" + tag);
    } else if (host_ == Host::honoursByDate) {
      res.set_header("Last-Modified", "Tue, 05 Jan 2027 03:00:00 GMT");
    } else {
      res.set_header("ETag", tag);
    }
    if (!first) {
      range_ = req.get_header_value("Range");
      ifRange_ = req.get_header_value("If-Range");
    }
    const std::string asked = req.get_header_value("Range");
    const std::string validator = host_ == Host::honoursByDate ? "Tue, 05 Jan 2027 03:00:00 GMT" : tag;
    const bool partial = !asked.empty() && host_ != Host::ignoresRange && req.get_header_value("If-Range") == validator;
    if (partial && host_ == Host::refusesRange) {
      res.status = 416;
      return;
    }
    // The server library cuts a 206 to the range asked for and names it in
    // Content-Range. A 200 is the whole file, sent in chunks (the library
    // would cut a body of known length to the range asked for), of which
    // the first try sends 90 % before the connection breaks off.
    const size_t cut = first ? file.size() * 9 / 10 : file.size();
    if (partial) {
      res.status = 206;
      sent_ += cut - std::stoul(asked.substr(6));
      res.set_content_provider(file.size(), "application/zip",
                               [&file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sink.write(file.data() + offset, length);
                                 return true;
                               });
      return;
    }
    res.status = 200;
    sent_ += cut;
    res.set_chunked_content_provider("application/zip", [&file, cut](size_t offset, httplib::DataSink& sink) {
      if (offset >= file.size()) {
        sink.done();
        return true;
      }
      if (offset >= cut) return false;  // the connection breaks off
      sink.write(file.data() + offset, std::min<size_t>(64 * 1024, cut - offset));
      return true;
    });
  }

  // One download with the downloader of the test's parameter: the mod
  // archive (SHA-256) or the package (size).
  Result<void> fetch(const std::string& expect) {
    if (GetParam()) {
      LMod mod{"Lamps", "", "k", sha256Hex(expect), static_cast<int64_t>(expect.size())};
      return download("srv", dest(), nullptr, mod, dlCli());
    }
    return downloadURL(srv_.url() + "/package/download/pkg", dest(), static_cast<int64_t>(expect.size()), nullptr,
                       dlCli());
  }

  fs::path dest() const { return root_.data() / "dl" / "pkg.zip"; }

  test::DataRoot root_;
  // The package's redirect stays on this host, which the switch allows.
  test::ScopedEnv anyUrl_{"TWK_TEST_ANYURL", "1"};
  test::LoopbackServer srv_;
  std::mutex mu_;
  Host host_ = Host::honours;
  int tries_ = 0;
  size_t sent_ = 0;
  std::string range_, ifRange_;
  const std::string old_ = bytes(3 << 20, 1);
  const std::string fresh_ = bytes(3 << 20, 2);
};

TEST_P(ResumedDownload, GoesOnWhereItStoppedOrStartsOver) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mu_);
      host_ = c.host;
      tries_ = 0;
      sent_ = 0;
      range_.clear();
      ifRange_.clear();
    }
    dropPartial(dest());
    auto cut = fetch(old_);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text, "Download stopped – internet working?");
    const size_t kept = old_.size() * 9 / 10;
    ASSERT_EQ(fs::file_size(dest()), kept);

    const std::string& expect = c.host == Host::fileChanged ? fresh_ : old_;
    const size_t sentBefore = sent_;
    auto r = fetch(expect);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(readFile(dest()).value_or("") == expect);
    EXPECT_FALSE(fs::exists(rangeNote(dest())));
    const size_t second = sent_ - sentBefore;
    std::lock_guard lock(mu_);
    if (c.resumes) {
      EXPECT_EQ(range_, "bytes=" + std::to_string(kept) + "-");
      EXPECT_EQ(second, old_.size() - kept);
    } else {
      // The whole file again, in one request (a refused range costs one
      // more, which carries nothing).
      EXPECT_EQ(second, expect.size());
      EXPECT_EQ(tries_, c.host == Host::refusesRange ? 3 : 2);
    }
    if (c.host == Host::weakTagOnly) {
      EXPECT_EQ(range_, "");  // a weak tag may not stand in If-Range
    }
  }
}

std::string downloaderName(const testing::TestParamInfo<bool>& p) { return p.param ? "ModArchive" : "Package"; }

INSTANTIATE_TEST_SUITE_P(ModsAndPackages, ResumedDownload, testing::Values(true, false), downloaderName);

}  // namespace
}  // namespace twk
