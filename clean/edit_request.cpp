#include "clean/edit_request.h"

std::variant<CleanRequest, InputProblem> makeEditRequest(const TypedEdit&, const std::filesystem::path&,
                                                         JobOptions) {
    return InputProblem{"not built yet", ""};
}
