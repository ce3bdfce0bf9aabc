/*
 * Decides whether a run may write a path by comparing it with the inputs recorded in the
 * constructor, by name and by device and inode, and with the names granted so far.
 */
#include "cli/cli_output_guard.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

namespace cli {

std::string ResolvedName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // "a.png" is looked up in ".", "/a.png" in "/" and "out/a.png" in "out".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved || name.empty() || name == "." || name == "..")
        return path;
    const std::string base = resolved.get();
    return base == "/" ? "/" + name : base + "/" + name;
}

OutputGuard::OutputGuard(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        m_inputNames.insert(ResolvedName(input));
        struct stat st {};
        if (::stat(input.c_str(), &st) == 0)
            m_inputFiles.insert({st.st_dev, st.st_ino});
    }
}

std::string OutputGuard::Claim(const std::string& path)
{
    const std::string name = ResolvedName(path);
    // Held through the insert below, so that check and grant are one step for other threads.
    const std::lock_guard lock(m_mutex);
    struct stat st {};
    // lstat sees a link itself, so a dangling one still counts as existing; stat then follows it
    // to the file behind.
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    struct stat target {};
    const bool reaches = exists && ::stat(path.c_str(), &target) == 0;
    if (m_inputNames.count(name) || (reaches && m_inputFiles.count({target.st_dev, target.st_ino})) ||
        (exists && m_inputFiles.count({st.st_dev, st.st_ino})))
        return "is an input of this run; not written";
    if (exists && !m_written.count(name))
        return "exists and was not written by this run; not written";
    m_written.insert(name);
    return {};
}

} // namespace cli
