// Reads every regular file below a directory once: the least any cleaning job has to do.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_all DIRECTORY\n");
        return 2;
    }
    std::vector<char> buffer(1 << 16);
    unsigned long long bytes = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(argv[1], ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const int fd = open(it->path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<unsigned long long>(n);
        close(fd);
    }
    std::printf("%llu bytes\n", bytes);
    return 0;
}
