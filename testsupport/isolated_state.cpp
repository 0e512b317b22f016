// Linked into every test program: the run records that jobs, the command line and the window keep go to a
// fresh folder of this process, never to the user's own state directory, and so do the runs' lock files; the
// folders go at the end.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

class IsolatedState {
public:
    IsolatedState() {
        namespace fs = std::filesystem;
        std::error_code ec;
        folder_ = fs::temp_directory_path(ec) / ("velmora-state-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_, ec);
        // The user's own whatever the umask: a state folder others could write is refused.
        fs::permissions(folder_, fs::perms::owner_all, ec);
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", folder_.string().c_str());
#else
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
        // The runs' lock files too, open to every account as the system's lock folder is: a test's job may run
        // as another user.
        locks_ = fs::temp_directory_path(ec) / ("velmora-locks-" + std::to_string(std::random_device{}()));
        fs::create_directories(locks_, ec);
        fs::permissions(locks_, fs::perms::all | fs::perms::sticky_bit, ec);
        ::setenv("VELMORA_LOCK_DIR", locks_.c_str(), 1);
#endif
    }
    ~IsolatedState() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        if (!locks_.empty()) std::filesystem::remove_all(locks_, ec);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path locks_;
};

const IsolatedState isolatedState;

}  // namespace
