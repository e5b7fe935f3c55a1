#pragma once

#include "files/file_descriptor.h"
#include "files/remove_on_signal.h"
#include "platform_error.h"

#include <string>
#include <sys/stat.h>

namespace tavrel {

// Is a new file written in a folder where nobody sees it until it is complete, then put in
// place under its name in one step, so that the name only ever holds its old file or the whole
// new one. It is unnamed (O_TMPFILE) where the file system allows it, so that nothing is left
// whatever ends the process, but for the instant between the two steps that replace a file (a
// hidden name, then the rename). Else it has a hidden name from the start, removed on every way
// out, the ending signals included (RemoveOnSignal). It is discarded unless put in place.
class ReplacementFile {
public:
    enum class Kind { Unnamed, Named };

    // Kind::Unnamed falls back to Kind::Named where the file system has no unnamed files.
    // `output` is the path its errors name. A failed creation throws "Cannot create file".
    ReplacementFile(const ErrorFile& output, int folder, const std::string& name, mode_t mode,
                    Kind kind = Kind::Unnamed);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return file_.get(); }
    Kind kind() const { return kind_; }

    // What a network file system could not write is reported on closing: a copy of the
    // descriptor is closed once, and the file stays open. Throws "Stream write error".
    void ReportWriteErrors();
    // Puts the file in place under its name: replacing what is there, or only where nothing is,
    // in which case false says that something appeared there meanwhile and nothing was done.
    // A failed step throws "Cannot create file"; the file is then discarded.
    bool PutInPlace(bool replace);

private:
    void CreateNamed(mode_t mode);
    int LinkUnnamed(const std::string& name);
    [[noreturn]] void Fail(int error) const;
    void GiveHiddenName();
    bool RenameHiddenWhereNothingIs();
    bool ExchangeWithOld();
    std::string UnusedHiddenName() const;

    ErrorFile output_;
    int folder_;
    std::string name_;
    FileDescriptor file_;
    Kind kind_ = Kind::Unnamed;
    bool reported_ = false;
    std::string hiddenName_;  // holds it while there is one
    RemoveOnSignal removeOnSignal_;
};

}  // namespace tavrel
