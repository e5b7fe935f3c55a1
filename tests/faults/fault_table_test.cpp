// The Compress command faces hostile inputs, outputs, sizes, disks, limits and signals. Each
// row names a condition, the exact texts the user sees, and what must be on disk afterwards: the
// input unchanged byte for byte; the output absent, untouched or complete; nothing else left
// behind. Every row whose output is a plain new file runs a second time with an old output in
// its place, which must come out byte for byte as it was unless the run says "Done".
#include "child_process.h"
#include "command_outcome.h"
#include "compress.h"
#include "disk_check.h"
#include "expected_texts.h"
#include "file_system_faults.h"
#include "files/file_descriptor.h"
#include "locks.h"
#include "platform_error.h"
#include "recording_view.h"
#include "sandbox.h"
#include "signal_cleanup.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

struct Scenario {
    std::string input{};   // holds the input box
    std::string output{};  // holds the output box
    // Holds the bytes the command rendered, when it got as far as showing the lengths.
    std::optional<std::string> rendered{};
    // A run that fails while measuring shows only the length; this holds the bytes it told
    // measured by then.
    std::optional<std::int64_t> measuredBeforeFailure{};
    // For a run that fails while writing, this holds the bytes it told written by then.
    std::optional<std::int64_t> writtenBeforeFailure{};
    std::string ending{};  // holds the last text the user sees: a message or the error report
    Output after = Output::Absent;
    std::string writtenTo{};  // names the entry that gets the text, when the output is a link to it
    // Runs the command in a child process after this, which says why it can't when it fails.
    std::function<std::string()> inChild{};
    int killedBy = 0;  // the child is ended with this signal once the text is being written
    std::function<void(RecordingView&)> during{};  // acts while the command runs
    std::vector<std::string> changedByRow{};     // lists the entries the row itself changes or adds
    std::vector<FileDescriptor> held{};          // holds files another holder keeps open
    std::shared_ptr<OtherProcess> other{};       // is a process that holds the output
    std::shared_ptr<void> setting{};             // holds a system setting the row changes, until it ends
    // Holds the ending where an old output makes the run end otherwise (a folder that refuses
    // only new names).
    std::optional<std::string> endingOverAnOldOutput{};
    std::string skip{};
};

struct Row {
    const char* name;
    std::function<Scenario(Sandbox&)> arrange;
};

const std::string kNotFound = "message: Input file does not exist!";
const std::string kDone = "message: Done";
const std::string kWriteError = "error: Stream write error";
const std::string kReadError = "error: Stream read error";
const std::string kBusy = "The process cannot access the file because it is being used by another process.";

std::string CannotOpen(const std::string& path, const std::string& reason)
{
    return "error: Cannot open file \"" + path + "\". " + reason;
}

std::string CannotCreate(const std::string& path, const std::string& reason)
{
    return "error: Cannot create file \"" + path + "\". " + reason;
}

const std::string kOldOutput = "an older output\r\n";

std::string KilledBy(int signal)
{
    return "killed by signal " + std::to_string(signal);
}

std::vector<std::string> Expected(const Scenario& s)
{
    if (s.killedBy != 0)
        return {KilledBy(s.killedBy)};
    if (!s.rendered)
        return {s.ending};
    const std::string size = std::to_string(s.rendered->size());
    if (s.measuredBeforeFailure)
        return {"Label4: Binary legth: " + std::to_string(9 * s.rendered->size()), "measure 0/" + size, s.ending,
                "progress: measure " + std::to_string(*s.measuredBeforeFailure) + "/" + size};
    if (s.ending == kDone) {
        std::vector<std::string> shown = ShownByCompress(*s.rendered);
        shown.push_back("progress: write " + size + "/" + size + " over");
        return shown;
    }
    std::vector<std::string> shown = ShownByCompress(*s.rendered, s.writtenBeforeFailure ? Reach::Writing : Reach::Lengths);
    shown.push_back(s.ending);
    shown.push_back("progress: " + (s.writtenBeforeFailure ? "write " + std::to_string(*s.writtenBeforeFailure) + "/" + size
                                                           : "measure " + size + "/" + size + " over"));
    return shown;
}

std::vector<std::string> Perform(Scenario& s)
{
    RecordingView view(s.input, s.output);
    if (s.during)
        s.during(view);
    if (const std::string error = ErrorOf(Compress, view); !error.empty())
        view.shown.push_back("error: " + error);
    if (view.progress)
        view.shown.push_back("progress: " + ProgressText(*view.progress));
    return view.shown;
}

std::string AsNobody()
{
    return BecomeNobody() ? "" : "cannot drop root";
}

// Runs the scenario in a process of its own, with what s.inChild sets up (an ordinary user, a
// limit).
std::vector<std::string> PerformInChild(Scenario& s)
{
    const std::string joined = RunInChild([&] {
        if (std::string why = s.inChild(); !why.empty())
            return why;
        std::string text;
        for (const auto& shown : Perform(s))
            text += shown + '\0';
        return text;
    });
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < joined.size();) {
        std::size_t end = std::min(joined.find('\0', at), joined.size());
        shown.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return shown;
}

// Runs the command in a child process, ended by s.killedBy while its first block of text is
// being written: the child then waits in the window's keep-alive call.
std::vector<std::string> PerformKilled(Scenario& s)
{
    int writing[2];
    if (::pipe(writing) != 0)
        return {"pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(writing[0]);
        // Every program's main does this too.
        InstallSignalCleanup();
        if (s.inChild && !s.inChild().empty())
            ::_exit(4);
        RecordingView view(s.input, s.output);
        view.onKeepAlive = [&view, &writing] {
            if (!view.In(Phase::Write))
                return;
            (void)!::write(writing[1], "w", 1);
            for (;;)
                ::pause();
        };
        try {
            Compress(view.Request(), view);
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(writing[1]);
    const bool began = HeardFrom(writing[0]);
    ::kill(child, began ? s.killedBy : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!began)
        return {"the child ended before it wrote"};
    if (!WIFSIGNALED(status))
        return {"the child ended by itself, status " + std::to_string(status)};
    return {KilledBy(WTERMSIG(status))};
}

// Acts once, at the first pause of the command (after the first 1 MiB read).
std::function<void(RecordingView&)> AtFirstPause(std::function<void()> act)
{
    return [act](RecordingView& view) {
        view.onKeepAlive = [act, done = false]() mutable {
            if (!std::exchange(done, true))
                act();
        };
    };
}

// Acts once, right after the command shows a text starting with `prefix`.
std::function<void(RecordingView&)> WhenShown(std::string prefix, std::function<void()> act)
{
    return [prefix, act](RecordingView& view) {
        view.onShow = [prefix, act](const std::string& shown) {
            if (shown.rfind(prefix, 0) == 0)
                act();
        };
    };
}

// Fills the disk holding `folder` at the first pause after the lengths are shown, while the
// first block of the output may still be on its way to the disk.
std::function<void(RecordingView&)> FillDiskWhileWriting(const std::string& filler)
{
    return [filler](RecordingView& view) {
        view.onKeepAlive = [&view, filler, done = false]() mutable {
            if (done || !view.In(Phase::Write))
                return;
            done = true;
            FileDescriptor fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            const std::string block(64 << 10, 'x');
            while (::write(fd.get(), block.data(), block.size()) > 0) {
            }
        };
    };
}

// Acts once, at the first pause after the lengths are shown: the output is being written.
std::function<void(RecordingView&)> OnceWriting(std::function<void()> act)
{
    return [act](RecordingView& view) {
        view.onKeepAlive = [&view, act, done = false]() mutable {
            if (done || !view.In(Phase::Write))
                return;
            done = true;
            act();
        };
    };
}

const std::string kInputBytes = RandomBytes(40, 1);
const std::string kLongInput = RandomBytes(3 << 20, 7);
constexpr std::size_t kMiB = 1 << 20;

// Sets up an ordinary input and an output path of the row's choosing.
Scenario ToOutput(Sandbox& box, std::string output, std::string ending, Output after)
{
    return {.input = box.File("in.bin", kInputBytes),
            .output = std::move(output),
            .rendered = kInputBytes,
            .ending = std::move(ending),
            .after = after};
}

Scenario FromInput(std::string input, std::string ending, Sandbox& box)
{
    return {.input = std::move(input), .output = box / "out.txt", .ending = std::move(ending)};
}

Scenario OfSize(Sandbox& box, const std::string& bytes)
{
    return {.input = box.File("in.bin", bytes),
            .output = box / "out.txt",
            .rendered = bytes,
            .ending = kDone,
            .after = Output::Complete};
}

// Sets up a small disk, too full for the text before the command writes, or filled by another
// program once the text's room is reserved, which then changes nothing.
Scenario OnSmallDisk(Sandbox& box, std::size_t diskBytes, bool existing, bool fillWhileWriting)
{
    const std::string bytes(100000, '\x55');
    Scenario s{.input = box.File("in.bin", bytes), .output = box / "disk/out.txt", .rendered = bytes,
               .ending = fillWhileWriting ? kDone : kWriteError};
    if (!box.MountSmallDisk("disk", diskBytes)) {
        s.skip = "cannot mount a small file system here (needs CAP_SYS_ADMIN)";
        return s;
    }
    if (existing)
        box.File("disk/out.txt", "an older output\r\n");
    if (fillWhileWriting) {
        s.during = FillDiskWhileWriting(box / "disk/filler");
        s.changedByRow = {"disk/filler"};
    }
    s.after = fillWhileWriting ? Output::Complete : Output::Untouched;
    return s;
}

// Sets up a run ended by `signal` while it writes the text of a long input.
Scenario WhileWriting(Sandbox& box, int signal)
{
    return {.input = box.File("in.bin", kLongInput), .output = box / "out.txt", .rendered = kLongInput,
            .killedBy = signal};
}

// Sets up the same where there are no unnamed files, so that the text is written under a hidden
// name; a signal that dumps core dumps none here, to leave nothing but what the command leaves.
Scenario HiddenWhileWriting(Sandbox& box, int signal)
{
    Scenario s = WhileWriting(box, signal);
    s.rendered = RandomBytes(200000, 9);  // a few blocks of text are enough
    s.input = box.File("in.bin", *s.rendered);
    s.inChild = [] {
        Faults().noUnnamedFiles = true;
        Faults().noHardLinks = true;
        Faults().noOwners = true;
        const rlimit noCore{0, 0};
        return ::setrlimit(RLIMIT_CORE, &noCore) == 0 ? "" : "cannot turn core dumps off";
    };
    return s;
}

// Sets up an input whose lengths would not fit the numbers shown, kept sparse on a tmpfs (other
// file systems cap a file's size far below it).
Scenario TooLarge(Sandbox& box, std::int64_t size)
{
    Scenario s{.output = box / "out.txt"};
    const std::optional<fs::path> huge = box.MountSmallDiskBeside("huge", 1 << 20);
    if (!huge) {
        s.skip = "cannot mount a small file system here (needs CAP_SYS_ADMIN)";
        return s;
    }
    s.input = (*huge / "in.bin").string();
    WriteBytes(s.input, "");
    fs::resize_file(s.input, static_cast<std::uintmax_t>(size));
    s.ending = CannotOpen(s.input, "File too large");
    return s;
}

// Returns a reader that quits after the first byte. It opens the FIFO for reading and writing,
// so that the open returns at once and the read waits for the command's first write.
std::shared_ptr<OtherProcess> ReaderThatQuits(const std::string& fifo)
{
    return std::make_shared<OtherProcess>([fifo](const std::function<void()>& ready) {
        const int fd = ::open(fifo.c_str(), O_RDWR);
        if (fd < 0)
            return;
        ready();
        char c;
        (void)!::read(fd, &c, 1);
        ::close(fd);
    });
}

// Makes a child ignore SIGPIPE and SIGXFSZ, as the programs' main functions do: a reader that
// went away or a file-size limit then fails the write.
std::string IgnoringWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return "";
}

// Makes a child's file systems lack what `faults` names.
std::function<std::string()> Lacking(FileSystemFaults faults)
{
    return [faults] {
        Faults() = faults;
        return "";
    };
}

// Makes a child's call `call` fail with `error`.
std::function<std::string()> Failing(const std::string& call, int error)
{
    return [call, error] {
        Faults().failing = call;
        Faults().failsWith = error;
        return "";
    };
}

// Sets up the ordinary output, in a child whose call `call` fails with EIO once the text is
// complete.
Scenario FailingOnTheWayIntoPlace(Sandbox& b, const std::string& call, std::string ending, Output after)
{
    Scenario s = ToOutput(b, b / "out.txt", std::move(ending), after);
    s.inChild = Failing(call, EIO);
    s.writtenBeforeFailure = static_cast<std::int64_t>(kInputBytes.size());
    return s;
}

const FileSystemFaults kLikeVfat{.noUnnamedFiles = true, .noHardLinks = true, .noOwners = true};
const FileSystemFaults kLikeExfatFuse{
    .noUnnamedFiles = true, .noHardLinks = true, .noRenameFlags = true, .noOwners = true};

// Keeps fs.protected_symlinks set for as long as the row runs.
class ProtectedSymlinksSetting {
public:
    static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";

    // Returns false when it can't be set here.
    bool Set(const std::string& value)
    {
        if (before_.empty())
            before_ = ReadBytes(kPath);
        // A setting whose old value is unknown is never changed: it could not be put back.
        if (before_.empty())
            return false;
        std::ofstream(kPath) << value << std::flush;
        return ReadBytes(kPath).rfind(value, 0) == 0;
    }
    ~ProtectedSymlinksSetting()
    {
        if (!before_.empty())
            std::ofstream(kPath) << before_ << std::flush;
    }

private:
    std::string before_;
};

// Keeps a folder append-only (chattr +a) for as long as the row runs, so that it can be removed.
class AppendOnlyFolder {
public:
    // Returns false when it can't be made so here (the file system or the privilege).
    bool Set(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
        flags |= FS_APPEND_FL;
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~AppendOnlyFolder()
    {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_ = -1;
};

constexpr uid_t kRoot = 0;
constexpr uid_t kSomeoneElse = 1234;
enum class Target { File, Nothing };

// Sets up a symbolic link "sticky/out.txt", owned by `linkOwner`, in a sticky folder open to all
// owned by `folderOwner`, to "open/target.txt" in a folder open to all. The row runs as root, or
// as nobody when `asNobody`, with fs.protected_symlinks at `sysctl` ("" to leave it). The link is
// followed only when it is the follower's or the folder owner's.
Scenario LinkInStickyFolder(Sandbox& b, uid_t linkOwner, uid_t folderOwner, Target target, bool asNobody,
                            const std::string& sysctl)
{
    fs::create_directory(b / "sticky");
    fs::create_directory(b / "open");
    fs::permissions(b / "sticky", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(b / "open", fs::perms::all);
    EXPECT_EQ(::chown((b / "sticky").c_str(), folderOwner, folderOwner), 0);
    if (target == Target::File) {
        b.File("open/target.txt", kOldOutput);
        fs::permissions(b / "open/target.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::group_write |
                                                   fs::perms::others_read | fs::perms::others_write);
    }
    fs::create_symlink(b / "open/target.txt", b / "sticky/out.txt");
    EXPECT_EQ(::lchown((b / "sticky/out.txt").c_str(), linkOwner, linkOwner), 0);
    const uid_t follower = asNobody ? kNobody : kRoot;
    const bool followed = linkOwner == follower || linkOwner == folderOwner;
    Scenario s = followed ? ToOutput(b, b / "sticky/out.txt", kDone, Output::Complete)
                          : ToOutput(b, b / "sticky/out.txt", CannotCreate(b / "sticky/out.txt", "Permission denied"),
                                     Output::Untouched);
    if (followed)
        s.writtenTo = "open/target.txt";
    if (asNobody)
        s.inChild = AsNobody;
    if (!sysctl.empty()) {
        const auto setting = std::make_shared<ProtectedSymlinksSetting>();
        s.setting = setting;
        if (!setting->Set(sysctl))
            s.skip = "cannot set fs.protected_symlinks here";
    }
    return s;
}

Scenario OthersLinkInStickyFolder(Sandbox& b, Target target, bool asNobody, const std::string& sysctl)
{
    return LinkInStickyFolder(b, kSomeoneElse, kRoot, target, asNobody, sysctl);
}

// Sets up a writable output in a folder that refuses new names, "ro", writable by root alone;
// the row runs as nobody.
Scenario InReadOnlyFolder(Sandbox& b, const std::string& bytes, const std::string& ending, Output after)
{
    fs::create_directory(b / "ro");
    Scenario s{.input = b.File("in.bin", bytes), .output = b / "ro/out.txt", .rendered = bytes,
               .ending = ending, .after = after};
    s.inChild = AsNobody;
    return s;
}

// Sets up the same with an old output there, writable, holding `old`.
Scenario OverAnOldOneInReadOnlyFolder(Sandbox& b, const std::string& old, const std::string& ending, Output after)
{
    Scenario s = InReadOnlyFolder(b, kInputBytes, ending, after);
    b.File("ro/out.txt", old);
    fs::permissions(b / "ro/out.txt",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    return s;
}

// Becomes nobody and makes the call `call` fail with EIO.
std::string AsNobodyFailing(const std::string& call)
{
    const std::string why = AsNobody();
    return why.empty() ? Failing(call, EIO)() : why;
}

const std::vector<Row> kRows = {
    // These rows cover inputs.
    {"InputMissing", [](Sandbox& b) { return FromInput(b / "missing.bin", kNotFound, b); }},
    {"InputIsFolder",
     [](Sandbox& b) {
         fs::create_directory(b / "folder");
         return FromInput(b / "folder", kNotFound, b);
     }},
    {"InputDriveRootNamingNothing", [](Sandbox& b) { return FromInput("C:\\", kNotFound, b); }},
    // The command takes a name in the Windows form as any other name; only the window's boxes
    // have a rule of their own for it.
    {"DrivePathsAsPlainNames",
     [](Sandbox& b) {
         b.File("C:\\in.bin", kInputBytes);
         return Scenario{.input = "C:\\in.bin", .output = "C:\\out.tok",
                         .rendered = kInputBytes, .ending = kDone, .after = Output::Complete};
     }},
    {"InputBoxEmpty", [](Sandbox& b) { return FromInput("", kNotFound, b); }},
    // A path that holds a NUL names no file, not the one named before it.
    {"InputPathHoldsANul",
     [](Sandbox& b) { return FromInput(b.File("in.bin", kInputBytes) + std::string("\0.bin", 5), kNotFound, b); }},
    {"InputDanglingLink",
     [](Sandbox& b) {
         fs::create_symlink(b / "nowhere.bin", b / "link.bin");
         return FromInput(b / "link.bin", kNotFound, b);
     }},
    {"InputLinkLoop",
     [](Sandbox& b) {
         fs::create_symlink(b / "loop-b", b / "loop-a");
         fs::create_symlink(b / "loop-a", b / "loop-b");
         return FromInput(b / "loop-a", kNotFound, b);
     }},
    {"InputLinkToFile",
     [](Sandbox& b) {
         fs::create_symlink(b.File("in.bin", kInputBytes), b / "link.bin");
         return Scenario{.input = b / "link.bin", .output = b / "out.txt", .rendered = kInputBytes,
                         .ending = kDone, .after = Output::Complete};
     }},
    {"InputFifo",
     [](Sandbox& b) {
         EXPECT_EQ(::mkfifo((b / "fifo").c_str(), 0644), 0);
         return FromInput(b / "fifo", CannotOpen(b / "fifo", "Not a regular file"), b);
     }},
    {"InputDevZero",
     [](Sandbox& b) { return FromInput("/dev/zero", CannotOpen("/dev/zero", "Not a regular file"), b); }},
    {"InputDevNull",
     [](Sandbox& b) { return FromInput("/dev/null", CannotOpen("/dev/null", "Not a regular file"), b); }},
    {"InputLockedByAnother",
     [](Sandbox& b) {
         Scenario s = FromInput(b.File("in.bin", kInputBytes), CannotOpen(b / "in.bin", kBusy), b);
         s.held.push_back(LockedByAnother(s.input));
         return s;
     }},
    {"InputUnreadable",
     [](Sandbox& b) {
         Scenario s = FromInput(b.File("in.bin", kInputBytes), CannotOpen(b / "in.bin", "Permission denied"), b);
         fs::permissions(s.input, fs::perms::owner_read | fs::perms::owner_write);
         s.inChild = AsNobody;
         return s;
     }},
    // Its directory entry says 0 bytes, yet reading it yields text: its size is not what it holds.
    {"InputSizeZeroThatYieldsBytes",
     [](Sandbox& b) {
         return FromInput("/proc/self/status", CannotOpen("/proc/self/status", "Not a regular file"), b);
     }},
    {"InputRecordLockedByAnother",
     [](Sandbox& b) {
         Scenario s = FromInput(b.File("in.bin", kInputBytes), CannotOpen(b / "in.bin", kBusy), b);
         s.other = RecordLockedByAnother(s.input);
         EXPECT_TRUE(s.other->ready());
         return s;
     }},
    {"PathsWithSpacesNewlinesAndNonAscii",
     [](Sandbox& b) {
         return Scenario{.input = b.File("in put\nnäme ü.bin", kInputBytes), .output = b / "out put\n€ ü.txt",
                         .rendered = kInputBytes, .ending = kDone, .after = Output::Complete};
     }},
    // These rows cover outputs.
    {"OutputFolderMissing",
     [](Sandbox& b) {
         return ToOutput(b, b / "no folder/out.txt",
                         CannotCreate(b / "no folder/out.txt", "No such file or directory"), Output::Absent);
     }},
    {"OutputIsFolder",
     [](Sandbox& b) {
         fs::create_directory(b / "folder");
         return ToOutput(b, b / "folder", CannotCreate(b / "folder", "Is a directory"), Output::Untouched);
     }},
    {"OutputPathHoldsANul",
     [](Sandbox& b) {
         b.File("report.doc", kOldOutput);
         const std::string output = b / std::string("report.doc\0.tokens", 18);
         // The message shows the NUL as the symbol for it, "\u2400".
         const std::string shown = b / "report.doc\u2400.tokens";
         return ToOutput(b, output, CannotCreate(shown, "Invalid argument"), Output::Absent);
     }},
    {"OutputBoxEmpty",
     [](Sandbox& b) { return ToOutput(b, "", CannotCreate("", "No such file or directory"), Output::Absent); }},
    {"OutputIsInput",
     [](Sandbox& b) { return ToOutput(b, b / "in.bin", CannotCreate(b / "in.bin", kBusy), Output::Untouched); }},
    {"OutputHardLinkToInput",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "hard.txt", CannotCreate(b / "hard.txt", kBusy), Output::Untouched);
         fs::create_hard_link(s.input, s.output);
         return s;
     }},
    {"OutputSymlinkToInput",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "soft.txt", CannotCreate(b / "soft.txt", kBusy), Output::Untouched);
         fs::create_symlink(s.input, s.output);
         return s;
     }},
    {"OutputLockedByAnother",
     [](Sandbox& b) {
         b.File("out.txt", "held by another\r\n");
         Scenario s = ToOutput(b, b / "out.txt", CannotCreate(b / "out.txt", kBusy), Output::Untouched);
         s.held.push_back(LockedByAnother(s.output));
         return s;
     }},
    {"OutputReadOnly",
     [](Sandbox& b) {
         b.File("ro.txt", "read only\r\n");
         Scenario s = ToOutput(b, b / "ro.txt", CannotCreate(b / "ro.txt", "Permission denied"), Output::Untouched);
         s.inChild = AsNobody;
         return s;
     }},
    // Writable, but in a sticky folder only its owner may replace it: refused before a byte is
    // written, the whole text is not written for nothing.
    {"AnotherUsersWritableFileInAStickyFolder",
     [](Sandbox& b) {
         fs::create_directory(b / "sticky");
         fs::permissions(b / "sticky", fs::perms::all | fs::perms::sticky_bit);
         b.File("sticky/out.txt", kOldOutput);
         fs::permissions(b / "sticky/out.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::group_write |
                                                   fs::perms::others_read | fs::perms::others_write);
         Scenario s = ToOutput(b, b / "sticky/out.txt", CannotCreate(b / "sticky/out.txt", "Operation not permitted"),
                               Output::Untouched);
         s.inChild = AsNobody;
         return s;
     }},
    // This folder takes new names but lets none go (chattr +a): no file can be replaced
    // there, and a new name for the text could not be removed again.
    {"OutputInAnAppendOnlyFolder",
     [](Sandbox& b) {
         fs::create_directory(b / "appending");
         b.File("appending/out.txt", kOldOutput);
         Scenario s = ToOutput(b, b / "appending/out.txt",
                               CannotCreate(b / "appending/out.txt", "Operation not permitted"), Output::Untouched);
         const auto setting = std::make_shared<AppendOnlyFolder>();
         s.setting = setting;
         if (!setting->Set(b / "appending"))
             s.skip = "cannot make a folder append-only here (needs CAP_LINUX_IMMUTABLE and ext4, XFS or Btrfs)";
         return s;
     }},
    // No new name can be made there, so a writable file is written in place, its room
    // reserved first: a full disk or a size limit is found before a byte of it changes.
    {"OutputInReadOnlyFolder",
     [](Sandbox& b) {
         Scenario s = InReadOnlyFolder(b, kInputBytes, CannotCreate(b / "ro/out.txt", "Permission denied"),
                                       Output::Absent);
         s.endingOverAnOldOutput = kDone;
         return s;
     }},
    {"OutputInReadOnlyFolderLongerThanTheText",
     [](Sandbox& b) {
         return OverAnOldOneInReadOnlyFolder(b, RandomBytes(100000, 3), kDone, Output::Complete);
     }},
    {"OutputInReadOnlyFolderOnAFullDisk",
     [](Sandbox& b) {
         Scenario s = InReadOnlyFolder(b, std::string(100000, '\x55'), kWriteError, Output::Untouched);
         s.output = b / "disk/ro/out.txt";
         if (!b.MountSmallDisk("disk", 64 << 10)) {
             s.skip = "cannot mount a small file system here (needs CAP_SYS_ADMIN)";
             return s;
         }
         fs::create_directory(b / "disk/ro");
         b.File("disk/ro/out.txt", kOldOutput);
         fs::permissions(b / "disk/ro/out.txt", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                    ~fs::perms::others_exec);
         return s;
     }},
    {"OutputInReadOnlyFolderOverTheFileSizeLimit",
     [](Sandbox& b) {
         Scenario s = InReadOnlyFolder(b, kInputBytes, kWriteError, Output::Untouched);
         b.File("ro/out.txt", kOldOutput);
         fs::permissions(b / "ro/out.txt", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                               ~fs::perms::others_exec);
         s.inChild = [] {
             const rlimit limit{100, 100};
             if (!IgnoringWriteSignals().empty() || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                 return "cannot limit file sizes";
             return AsNobody().empty() ? "" : "cannot drop root";
         };
         return s;
     }},
    {"OutputFifoWithoutReader",
     [](Sandbox& b) {
         EXPECT_EQ(::mkfifo((b / "fifo.txt").c_str(), 0644), 0);
         return ToOutput(b, b / "fifo.txt", CannotCreate(b / "fifo.txt", "No such device or address"),
                         Output::Untouched);
     }},
    // The failure is found once the whole text is rendered, before it is in place.
    {"OutputDevFull",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, "/dev/full", kWriteError, Output::Absent);
         s.writtenBeforeFailure = static_cast<std::int64_t>(kInputBytes.size());
         return s;
     }},
    {"OutputDevNull", [](Sandbox& b) { return ToOutput(b, "/dev/null", kDone, Output::Absent); }},
    {"OutputFifoWhoseReaderQuits",
     [](Sandbox& b) {
         EXPECT_EQ(::mkfifo((b / "fifo.txt").c_str(), 0644), 0);
         Scenario s{.input = b.File("in.bin", kLongInput), .output = b / "fifo.txt", .rendered = kLongInput,
                    .ending = kWriteError, .after = Output::Untouched};
         s.inChild = IgnoringWriteSignals;
         s.writtenBeforeFailure = 0;  // the failure comes within the first chunk
         s.other = ReaderThatQuits(s.output);
         EXPECT_TRUE(s.other->ready());
         return s;
     }},
    {"OutputBlockDevice",
     [](Sandbox& b) {
         // A device number no driver claims: were it ever opened, nothing could be written.
         EXPECT_EQ(::mknod((b / "block").c_str(), S_IFBLK | 0600, makedev(240, 77)), 0);
         return ToOutput(b, b / "block", CannotCreate(b / "block", "Not a regular file"), Output::Untouched);
     }},
    {"OutputSocket",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "socket", CannotCreate(b / "socket", "Not a regular file"), Output::Untouched);
         FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         s.output.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         s.held.push_back(std::move(listening));
         return s;
     }},
    // Written through, a dangling link would create a file wherever its owner chose.
    {"OutputDanglingLink",
     [](Sandbox& b) {
         fs::create_symlink(b / "elsewhere.txt", b / "link.txt");
         return ToOutput(b, b / "link.txt", CannotCreate(b / "link.txt", "No such file or directory"),
                         Output::Untouched);
     }},
    {"OutputLinkToAFile",
     [](Sandbox& b) {
         b.File("target.txt", kOldOutput);
         fs::create_symlink(b / "target.txt", b / "link.txt");
         Scenario s = ToOutput(b, b / "link.txt", kDone, Output::Complete);
         s.writtenTo = "target.txt";
         return s;
     }},
    {"OutputRecordLockedByAnother",
     [](Sandbox& b) {
         b.File("out.txt", "held by another\r\n");
         Scenario s = ToOutput(b, b / "out.txt", CannotCreate(b / "out.txt", kBusy), Output::Untouched);
         s.other = RecordLockedByAnother(s.output);
         EXPECT_TRUE(s.other->ready());
         return s;
     }},
    // The run is refused as on a system where a read-only file refuses every writer.
    {"OutputReadOnlyForRoot",
     [](Sandbox& b) {
         b.File("ro.txt", "read only\r\n");
         fs::permissions(b / "ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return ToOutput(b, b / "ro.txt", CannotCreate(b / "ro.txt", "Permission denied"), Output::Untouched);
     }},
    // Another user's link in a sticky folder open to all, as /tmp, is followed by nobody, root
    // included, whatever fs.protected_symlinks says.
    {"OthersLinkInAStickyFolderToAFileAsRootSysctl0",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::File, false, "0"); }},
    {"OthersLinkInAStickyFolderToAFileAsRootSysctl1",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::File, false, "1"); }},
    {"OthersLinkInAStickyFolderToNothingAsRootSysctl0",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::Nothing, false, "0"); }},
    {"OthersLinkInAStickyFolderToNothingAsRootSysctl1",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::Nothing, false, "1"); }},
    {"OthersLinkInAStickyFolderToAFileAsNobodySysctl0",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::File, true, "0"); }},
    {"OthersLinkInAStickyFolderToAFileAsNobodySysctl1",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::File, true, "1"); }},
    {"OthersLinkInAStickyFolderToNothingAsNobodySysctl0",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::Nothing, true, "0"); }},
    {"OthersLinkInAStickyFolderToNothingAsNobodySysctl1",
     [](Sandbox& b) { return OthersLinkInStickyFolder(b, Target::Nothing, true, "1"); }},
    {"OwnLinkInAStickyFolderAsRoot",
     [](Sandbox& b) { return LinkInStickyFolder(b, kRoot, kRoot, Target::File, false, "1"); }},
    {"OwnLinkInAStickyFolderAsNobody",
     [](Sandbox& b) { return LinkInStickyFolder(b, kNobody, kRoot, Target::File, true, "1"); }},
    {"FolderOwnersLinkInAStickyFolder",
     [](Sandbox& b) { return LinkInStickyFolder(b, kSomeoneElse, kSomeoneElse, Target::File, false, "1"); }},
    // The rule holds for every link on the way, not only the last.
    {"OthersLinkToAFolderInAStickyFolder",
     [](Sandbox& b) {
         Scenario s = OthersLinkInStickyFolder(b, Target::Nothing, false, "0");
         fs::remove(b / "sticky/out.txt");
         fs::create_directory(b / "secret");
         fs::create_symlink(b / "secret", b / "sticky/folder");
         EXPECT_EQ(::lchown((b / "sticky/folder").c_str(), kSomeoneElse, kSomeoneElse), 0);
         s.output = b / "sticky/folder/out.txt";
         s.ending = CannotCreate(s.output, "Permission denied");
         s.after = Output::Absent;
         s.writtenTo = "secret/out.txt";
         return s;
     }},
    // Another program puts a file of its own at the output path meanwhile: the run's text
    // replaces it, as it would have replaced it before.
    {"OutputReplacedByAnotherProgramWhileWriting",
     [](Sandbox& b) {
         // The text is a few blocks long, so that some are still to be written.
         Scenario s = OfSize(b, RandomBytes(200000, 9));
         s.during = OnceWriting([&b] {
             b.File("theirs.txt", "another program's text\r\n");
             fs::rename(b / "theirs.txt", b / "out.txt");
         });
         return s;
     }},
    {"OutputLongerFileReplacedWhole",
     [](Sandbox& b) {
         b.File("out.txt", RandomBytes(100000, 3));
         return ToOutput(b, b / "out.txt", kDone, Output::Complete);
     }},
    // These rows cover sizes.
    {"Empty", [](Sandbox& b) { return OfSize(b, ""); }},
    {"OneByte", [](Sandbox& b) { return OfSize(b, "\xA5"); }},
    {"ElevenBytes", [](Sandbox& b) { return OfSize(b, RandomBytes(11, 11)); }},
    {"TwelveBytes", [](Sandbox& b) { return OfSize(b, RandomBytes(12, 12)); }},
    {"ThirteenBytes", [](Sandbox& b) { return OfSize(b, RandomBytes(13, 13)); }},
    {"InputGrowsWhileRead",
     [](Sandbox& b) {
         Scenario s = OfSize(b, kLongInput);
         s.during = AtFirstPause([path = s.input] {
             std::ofstream(path, std::ios::binary | std::ios::app) << RandomBytes(kMiB, 8);
         });
         s.changedByRow = {"in.bin"};
         return s;
     }},
    // The input is read once to measure and once to write: a file cut in between by a writer
    // that ignores the lock cannot be written as measured.
    {"InputShrinksBeforeItIsMeasured",
     [](Sandbox& b) {
         Scenario s = OfSize(b, kLongInput);
         s.during = WhenShown("measure 0/", [path = s.input] { EXPECT_EQ(::truncate(path.c_str(), kMiB + kMiB / 2), 0); });
         s.measuredBeforeFailure = kMiB + kMiB / 2;  // every byte before the cut is told measured
         s.ending = kReadError;
         s.after = Output::Absent;
         s.changedByRow = {"in.bin"};
         return s;
     }},
    {"InputShrinksBeforeItIsWritten",
     [](Sandbox& b) {
         Scenario s = OfSize(b, kLongInput);
         s.during = WhenShown("Label5: ", [path = s.input] { EXPECT_EQ(::truncate(path.c_str(), kMiB / 2), 0); });
         s.writtenBeforeFailure = 0;
         s.ending = kReadError;
         s.after = Output::Absent;
         s.changedByRow = {"in.bin"};
         return s;
     }},
    // Each call on the text's way into place fails, as on a failing disk: the old output
    // stays, nothing else is left, and "Done" only comes where the call was not needed.
    {"CloseReportsAFailedWrite",
     [](Sandbox& b) { return FailingOnTheWayIntoPlace(b, "close", kWriteError, Output::Absent); }},
    {"DataSyncFails", [](Sandbox& b) { return FailingOnTheWayIntoPlace(b, "fdatasync", kWriteError, Output::Absent); }},
    // The folder's sync comes after the name is given: the new text is in place, complete, but
    // not known to be on disk, so no "Done".
    {"FolderSyncFails",
     [](Sandbox& b) { return FailingOnTheWayIntoPlace(b, "fsync folder", kWriteError, Output::Complete); }},
    {"LinkFails",
     [](Sandbox& b) {
         return FailingOnTheWayIntoPlace(b, "linkat", CannotCreate(b / "out.txt", "Input/output error"),
                                         Output::Absent);
     }},
    {"RenameFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "renameat2", kDone, Output::Complete);
         s.endingOverAnOldOutput = CannotCreate(b / "out.txt", "Input/output error");
         return s;
     }},
    // Where names can't be swapped, the text replaces the old output by a plain rename.
    {"PlainRenameFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "renameat", kDone, Output::Complete);
         s.inChild = [] {
             Faults().noRenameFlags = true;
             return Failing("renameat", EIO)();
         };
         s.endingOverAnOldOutput = CannotCreate(b / "out.txt", "Input/output error");
         return s;
     }},
    {"RenameWhereNothingIsFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "renameat2", CannotCreate(b / "out.txt", "Input/output error"),
                                               Output::Absent);
         s.inChild = [] {
             Faults().noUnnamedFiles = true;
             return Failing("renameat2", EIO)();
         };
         s.endingOverAnOldOutput = CannotCreate(b / "out.txt", "Input/output error");
         return s;
     }},
    {"ChmodFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "fchmod", kDone, Output::Complete);
         s.endingOverAnOldOutput = CannotCreate(b / "out.txt", "Input/output error");
         return s;
     }},
    {"ChownFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "fchown", kDone, Output::Complete);
         s.endingOverAnOldOutput = CannotCreate(b / "out.txt", "Input/output error");
         return s;
     }},
    // The failure is found before a byte is written.
    {"ReserveFails",
     [](Sandbox& b) {
         Scenario s = FailingOnTheWayIntoPlace(b, "fallocate", kWriteError, Output::Absent);
         s.writtenBeforeFailure.reset();
         return s;
     }},
    // The old output is cut to its new length before a byte is written: a refusal leaves it whole.
    {"InPlaceTruncateFails",
     [](Sandbox& b) {
         Scenario s = OverAnOldOneInReadOnlyFolder(b, kOldOutput, kWriteError, Output::Untouched);
         s.inChild = [] { return AsNobodyFailing("ftruncate"); };
         return s;
     }},
    // Written in place, the text is there whole, but not known to be on disk: no "Done".
    {"InPlaceDataSyncFails",
     [](Sandbox& b) {
         Scenario s = OverAnOldOneInReadOnlyFolder(b, kOldOutput, kWriteError, Output::Complete);
         s.inChild = [] { return AsNobodyFailing("fdatasync"); };
         s.writtenBeforeFailure = static_cast<std::int64_t>(kInputBytes.size());
         return s;
     }},
    // These rows cover full disks.
    {"DiskFullNewOutput", [](Sandbox& b) { return OnSmallDisk(b, 64 << 10, false, false); }},
    {"DiskFullExistingOutput", [](Sandbox& b) { return OnSmallDisk(b, 64 << 10, true, false); }},
    // This file system can't reserve room: its free room, checked first, tells the same.
    {"DiskFullWithoutReserving",
     [](Sandbox& b) {
         Scenario s = OnSmallDisk(b, 64 << 10, false, false);
         s.inChild = Failing("fallocate", EOPNOTSUPP);
         return s;
     }},
    // A file system that tells no size (0 blocks, libfuse's default) has room unknown, not none:
    // the writes tell.
    {"FreeRoomUnknownWithoutReserving",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "out.txt", kDone, Output::Complete);
         s.inChild = [] {
             Faults().noSize = true;
             return Failing("fallocate", EOPNOTSUPP)();
         };
         return s;
     }},
    {"DiskFillsOnceTheRoomOfANewOutputIsReserved", [](Sandbox& b) { return OnSmallDisk(b, 4 << 20, false, true); }},
    {"DiskFillsOnceTheRoomOfAReplacementIsReserved", [](Sandbox& b) { return OnSmallDisk(b, 4 << 20, true, true); }},
    // Root may write into ext4's reserve, but not into the blocks it keeps for itself: only
    // reserving the room tells whether the text fits.
    {"NoRoomOnExt4ForAReplacement",
     [](Sandbox& b) {
         const std::string bytes(100000, '\x55');
         Scenario s{.input = b.File("in.bin", bytes), .output = b / "ext4/out.txt", .rendered = bytes,
                    .ending = kWriteError, .after = Output::Untouched, .changedByRow = {"ext4/filler"}};
         if (!b.MountExt4Disk("ext4", 8 << 20)) {
             s.skip = "cannot mount an ext4 image here (needs CAP_SYS_ADMIN and loop devices)";
             return s;
         }
         b.File("ext4/out.txt", kOldOutput);
         FileDescriptor filler(::open((b / "ext4/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
         const std::string block(64 << 10, 'x');
         while (::write(filler.get(), block.data(), block.size()) > 0) {
         }
         return s;
     }},
    // These inputs are too large for the numbers shown.
    {"InputTooLargeForTheBitText",
     [](Sandbox& b) { return TooLarge(b, std::numeric_limits<std::int64_t>::max() / 9 + 1); }},
    {"InputTooLargeForItsLongestTokenText",
     [](Sandbox& b) { return TooLarge(b, std::numeric_limits<std::int64_t>::max() / 27 + 1); }},
    // These rows end the process or limit it, in a process of its own.
    {"KilledWhileWriting", [](Sandbox& b) { return WhileWriting(b, SIGKILL); }},
    {"TerminatedWhileWriting", [](Sandbox& b) { return WhileWriting(b, SIGTERM); }},
    {"InterruptedWhileWriting", [](Sandbox& b) { return WhileWriting(b, SIGINT); }},
    {"HungUpWhileWriting", [](Sandbox& b) { return WhileWriting(b, SIGHUP); }},
    // The hidden file written where there are no unnamed files goes with the process, whatever
    // signal ends it.
    {"TerminatedWhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGTERM); }},
    {"InterruptedWhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGINT); }},
    {"QuitWhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGQUIT); }},
    {"User1WhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGUSR1); }},
    {"User2WhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGUSR2); }},
    {"AlarmWhileWritingWithoutUnnamedFiles", [](Sandbox& b) { return HiddenWhileWriting(b, SIGALRM); }},
    {"RealTimeSignalWhileWritingWithoutUnnamedFiles",
     [](Sandbox& b) { return HiddenWhileWriting(b, SIGRTMIN + 1); }},
    // These rows cover file systems without unnamed files, hard links or owners (vfat, exFAT,
    // many FUSE ones): the hidden file is put in place by a rename.
    {"NoHardLinks",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "out.txt", kDone, Output::Complete);
         s.inChild = Lacking(kLikeVfat);
         return s;
     }},
    {"NoHardLinksNorRenameFlags",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "out.txt", kDone, Output::Complete);
         s.inChild = Lacking(kLikeExfatFuse);
         return s;
     }},
    {"OnVfat",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "vfat/out.txt", kDone, Output::Complete);
         if (!b.MountVfatDisk("vfat", 2 << 20))
             s.skip = "cannot mount a vfat image here (needs CAP_SYS_ADMIN, loop devices and dosfstools)";
         return s;
     }},
    // Through FUSE, a removed name still open stays as a hidden file until its last close: the
    // old output is closed before it is replaced, so that a power cut at "Done" leaves none.
    {"OnFuseFat",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "fuse/out.txt", kDone, Output::Complete);
         if (!b.MountFuseFatDisk("fuse", 2 << 20))
             s.skip = "cannot mount a FAT image through FUSE here (needs /dev/fuse, fusefat and dosfstools)";
         s.inChild = [] {
             Faults().hiddenFilesFailFolderSync = true;
             return "";
         };
         return s;
     }},
    {"FileSizeLimit",
     [](Sandbox& b) {
         Scenario s = ToOutput(b, b / "out.txt", kWriteError, Output::Absent);
         s.inChild = [] {
             const rlimit limit{512, 512};
             return IgnoringWriteSignals().empty() && ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? ""
                                                                                            : "cannot limit file sizes";
         };
         return s;
     }},
    // One thread does the work when no second can be started.
    {"ThreadLimit",
     [](Sandbox& b) {
         fs::create_directory(b / "open");
         fs::permissions(b / "open", fs::perms::all);
         Scenario s{.input = b.File("in.bin", kLongInput), .output = b / "open/out.txt", .rendered = kLongInput,
                    .ending = kDone, .after = Output::Complete};
         s.inChild = LimitThreadsAsNobody;
         return s;
     }},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Puts an old output where the row's output is a plain new file; false when it is not one.
bool PutAnOldOutput(const Sandbox& box, const Scenario& s)
{
    const std::string output = OutputEntry(box.root(), s.output);
    const fs::path path = box.root() / output;
    if (output.empty() || !s.writtenTo.empty() || fs::symlink_status(path).type() != fs::file_type::not_found ||
        !fs::is_directory(path.parent_path()))
        return false;
    WriteBytes(path, kOldOutput);
    // The old output is writable for the rows that run as an ordinary user; vfat keeps no such
    // bits.
    std::error_code noBits;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write, noBits);
    return true;
}

void Check(Sandbox& box, Scenario& s, Output after)
{
    const DiskState before = ReadTree(box.root());
    EXPECT_EQ(s.killedBy != 0 ? PerformKilled(s) : s.inChild ? PerformInChild(s) : Perform(s), Expected(s));
    const std::string output = s.writtenTo.empty() ? OutputEntry(box.root(), s.output) : s.writtenTo;
    const DiskExpectation disk{output, after, s.rendered, s.changedByRow};
    EXPECT_EQ(DiskProblems(before, ReadTree(box.root()), disk), std::vector<std::string>{});
}

class FaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTable, TellsTheUserAndLosesNothing)
{
    {
        Sandbox box;
        Scenario s = GetParam().arrange(box);
        if (!s.skip.empty())
            GTEST_SKIP() << s.skip;
        Check(box, s, s.after);
    }
    Sandbox box;
    Scenario s = GetParam().arrange(box);
    if (PutAnOldOutput(box, s)) {
        SCOPED_TRACE("over an old output");
        Output after = s.after == Output::Complete ? Output::Complete : Output::Untouched;
        if (s.endingOverAnOldOutput) {
            s.ending = *s.endingOverAnOldOutput;
            after = s.ending == kDone ? Output::Complete : Output::Untouched;
        }
        Check(box, s, after);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavrel::test
