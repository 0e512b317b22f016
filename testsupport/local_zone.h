#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// The zone local times are read in (TZ, POSIX form: "CST-8" is UTC+8), for as long as it lives, then back as it was.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        const char* was = std::getenv("TZ");
        had_ = was != nullptr;
        if (had_) previous_ = was;
        set(zone);
    }
    ~LocalZone() {
#ifdef _WIN32
        set(had_ ? previous_.c_str() : "");
#else
        if (!had_) {
            ::unsetenv("TZ");
            ::tzset();
            return;
        }
        set(previous_.c_str());
#endif
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    static void set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone);
        _tzset();
#else
        ::setenv("TZ", zone, 1);
        ::tzset();
#endif
    }
    bool had_ = false;
    std::string previous_;
};
