/*
 * Sets the platform's state variable for the object's lifetime; the destructor puts back the
 * earlier value, and a variable that was unset comes back set to "" rather than removed.
 */
#include "testsupport/state_folder.h"

#include <cstdlib>

namespace {

#ifdef _WIN32
constexpr char kVariable[] = "LOCALAPPDATA";
void setVariable(const std::string& value) {
    _putenv_s(kVariable, value.c_str());
}
#else
constexpr char kVariable[] = "XDG_STATE_HOME";
void setVariable(const std::string& value) {
    ::setenv(kVariable, value.c_str(), 1);
}
#endif

}  // namespace

StateFolder::StateFolder(const std::string& path) {
    if (const char* value = std::getenv(kVariable)) {
        previous_ = value;
        hadPrevious_ = true;
    }
    setVariable(path);
}

StateFolder::~StateFolder() {
    setVariable(hadPrevious_ ? previous_ : "");
}
