// Reads every regular file below a directory once: the least any cleaning job has to do.
//   read_all DIRECTORY                    reads only (the floor of a job that changes nothing)
//   read_all --replace-every N DIRECTORY  also puts every N-th file back, unchanged, the way the job saves:
//                                         a temporary file beside it renamed over it (the floor of that save)
//   read_all --replace-every N --fsync DIRECTORY   the same with an fsync of each temporary file before its
//                                         rename: what a save that also survives a power cut would cost
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool replaceByRename(const std::string& path, const char* bytes, std::size_t size, bool sync) {
    const std::string temporary = path + ".read_all-tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, bytes, size) == static_cast<ssize_t>(size) && fchmod(fd, 0644) == 0 &&
                         (!sync || fsync(fd) == 0);
    return close(fd) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long replaceEvery = 0;
    const bool sync = argc == 5 && std::strcmp(argv[3], "--fsync") == 0;
    if ((argc == 4 || sync) && std::strcmp(argv[1], "--replace-every") == 0)
        replaceEvery = std::strtol(argv[2], nullptr, 10);
    if (argc != 2 && replaceEvery <= 0) {
        std::fprintf(stderr, "usage: read_all [--replace-every N [--fsync]] DIRECTORY\n");
        return 2;
    }
    std::vector<char> buffer(1 << 16);
    unsigned long long bytes = 0;
    long files = 0;
    long replaced = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(argv[argc - 1], ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const int fd = open(it->path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        std::size_t size = 0;
        for (ssize_t n; (n = read(fd, buffer.data() + size, buffer.size() - size)) > 0;) {
            size += static_cast<std::size_t>(n);
            if (size == buffer.size()) buffer.resize(2 * size);
        }
        close(fd);
        bytes += size;
        if (replaceEvery > 0 && files++ % replaceEvery == 0 && replaceByRename(it->path(), buffer.data(), size, sync))
            ++replaced;
    }
    std::printf("%llu bytes, %ld files replaced\n", bytes, replaced);
    return 0;
}
