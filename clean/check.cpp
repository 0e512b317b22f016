#include "clean/check.h"

std::variant<CheckRequest, InputProblem> makeCheckRequest(const TypedInput&, const std::filesystem::path&) {
    return InputProblem{"not built yet", ""};
}

CheckResult runCheck(const CheckRequest&, JobSink&, std::stop_token) {
    return {};
}
