// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes, also when an assertion failed.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
public:
    // `prefix` names the directory for whoever finds one left over.
    explicit TempDir(const std::string& prefix = "q7300-test");
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Path() / name, as a string for the calls that take one.
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Makes `dir` the working directory for the object's life and goes back to
// the previous one after.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir);
    ~WorkingDirectory();

    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path FPrevious;
};
