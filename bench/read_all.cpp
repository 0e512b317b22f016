// Reads every regular file below a directory once: the least any cleaning job has to do.
//   read_all DIRECTORY                    reads only (the floor of a job that changes nothing)
//   read_all --replace-every N DIRECTORY  also puts every N-th file back, unchanged, the way the job saves:
//                                         a temporary file beside it renamed over it (the floor of that save)
//   --fsync                               with an fsync of each temporary file before its rename: what a
//                                         save that also survives a power cut would cost
//   --jobs N                              N threads share the files, as the job's workers do
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

bool replaceByRename(const std::string& path, const char* bytes, std::size_t size, bool sync) {
    const std::string temporary = path + ".read_all-tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes, size) == static_cast<ssize_t>(size) && fchmod(fd, 0644) == 0 && (!sync || fsync(fd) == 0);
    return close(fd) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long replaceEvery = 0;
    bool sync = false;
    int jobs = 1;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--replace-every") == 0 && i + 2 < argc) {
            replaceEvery = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 2 < argc) {
            jobs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fsync") == 0) {
            sync = true;
        } else {
            break;
        }
    }
    if (i + 1 != argc || jobs < 1) {
        std::fprintf(stderr, "usage: read_all [--replace-every N] [--fsync] [--jobs N] DIRECTORY\n");
        return 2;
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(argv[i], ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path().string());

    std::atomic<std::size_t> nextFile = 0;
    std::atomic<unsigned long long> bytes = 0;
    std::atomic<long> replaced = 0;
    const auto work = [&] {
        std::vector<char> buffer(1 << 16);
        for (std::size_t f; (f = nextFile++) < files.size();) {
            const int fd = open(files[f].c_str(), O_RDONLY);
            if (fd < 0) continue;
            std::size_t size = 0;
            for (ssize_t n; (n = read(fd, buffer.data() + size, buffer.size() - size)) > 0;) {
                size += static_cast<std::size_t>(n);
                if (size == buffer.size()) buffer.resize(2 * size);
            }
            close(fd);
            bytes += size;
            if (replaceEvery > 0 && f % static_cast<std::size_t>(replaceEvery) == 0 &&
                replaceByRename(files[f], buffer.data(), size, sync))
                ++replaced;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t)
        threads.emplace_back(work);
    work();
    for (auto& thread : threads)
        thread.join();
    std::printf("%llu bytes, %ld files replaced\n", bytes.load(), replaced.load());
    return 0;
}
