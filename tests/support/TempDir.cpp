/*
 * Creates a uniquely named directory under the system temporary directory and removes its whole
 * tree in the destructor; WorkingDirectory switches the process's current directory for an
 * object's lifetime.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <system_error>
#include <vector>

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    FPath = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken rights away; give them back so removal works.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // Errors are ignored because a destructor must not throw.
    std::filesystem::remove_all(FPath, ignored);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir) : FPrevious(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(FPrevious, ignored);
}
