#pragma once
#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What ostrana-cli may write: no output of a run replaces an input of the run, nor any file
// that existed before the run and that the run did not write. Every file a run writes besides
// standard output (the overlays, and any further picture or table of an image) asks Claim
// before it is written. Safe to call from several threads.
namespace cli {

class OutputGuard {
public:
    // The run's inputs as given on the command line; each is known by its file (whatever
    // name reaches it: a link, another spelling of its folder) and, should it not exist yet,
    // by its name.
    explicit OutputGuard(const std::vector<std::string>& inputs);

    // Empty when `path` may be written, which then counts as written by this run (a later
    // claim of the same file passes); otherwise why not, as the end of a sentence that begins
    // with the path: "is an input of this run; not written", "exists and was not written by
    // this run; not written".
    std::string Claim(const std::string& path);

private:
    using FileId = std::pair<dev_t, ino_t>;
    std::mutex m_mutex;
    std::set<FileId> m_inputFiles;
    std::set<std::string> m_inputNames;
    std::set<std::string> m_written;
};

// The name a path has after its folder is resolved (links, "..", "."), for comparing paths
// that may not exist yet: the resolved folder and the last component, or the path as given
// when its folder cannot be resolved.
std::string ResolvedName(const std::string& path);

} // namespace cli
