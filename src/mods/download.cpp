// Fetching one mod archive from the community server.
#include <optional>
#include <system_error>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"
#include "net/body_file.h"
#include "net/resume.h"
#include "server/api.h"
#include "server/conf.h"

namespace twk {

namespace {

constexpr size_t errorBodyMax = 4096;

std::string stoppedText() { return L("Download abgebrochen – Internet da?", "Download stopped – internet working?"); }

}  // namespace

Result<void> download(const std::string& serverId, const fs::path& dest, const Progress& progress, const LMod& mod,
                      const HttpClient& client) {
  if (auto made = makeDirs(dest.parent_path(), dataDirMode); !made) return made;

  // An earlier try cut off goes on from its bytes; an answer that does not
  // carry exactly their rest starts the file over, once.
  std::optional<Resume> from = resumeFrom(dest);
  for (;;) {
    HttpRequest req{"GET",
                    server() + "/api/launcher/modfile?game=" + queryEscape(serverId) + "&key=" + queryEscape(mod.key),
                    {{"Authorization", "Bearer " + currentToken()}},
                    std::nullopt};
    if (from) askRest(req, *from);

    BodyFile writer(dest, progress, true);
    long status = 0;
    bool headSeen = false;
    Take take = Take::none;
    std::string errorBody;
    HttpSink sink{[&](const HttpHead& head) {
                    headSeen = true;
                    status = head.status;
                    take = takeHead(head, from, dest, writer);
                  },
                  [&](std::string_view piece) {
                    if (take == Take::rest || take == Take::whole) return writer.take(piece);
                    if (take == Take::again) return false;
                    errorBody.append(piece.substr(0, errorBodyMax - errorBody.size()));
                    return errorBody.size() < errorBodyMax;
                  }};
    auto head = client.send(req, sink);

    if (!headSeen) return fail(stoppedText());
    if (take == Take::again) {
      dropPartial(dest);
      from.reset();
      continue;
    }
    if (take == Take::none) return fail(errText(errorCode(errorBody), status));
    if (!head) {
      // The body broke off: what arrived stays, with its validator, for the
      // next try to go on from. A failed write that stopped the transfer is
      // reported as itself.
      writer.abandon();
      return fail(writer.error().empty() ? stoppedText() : writer.error());
    }
    auto sum = writer.finish();
    if (!sum) return tl::unexpected(sum.error());
    std::error_code ec;
    fs::remove(rangeNote(dest), ec);
    if (*sum != mod.sha256) {
      fs::remove(dest, ec);
      std::string text = L("%s kam beschädigt an – bitte noch einmal", "%s arrived damaged – please try again");
      return fail(text.replace(text.find("%s"), 2, mod.folder));
    }
    return {};
  }
}

}  // namespace twk
