/*
 * Runs a job the way a front end would and keeps what it hears. runTyped first builds the request;
 * a refusal fills problem and caption. Otherwise it runs runClean with KeepingSink, which appends
 * progress and file lines to the TypedRun and asks a stop through the shared stop_source once
 * enough progress has come.
 */
#include "testsupport/job_run.h"

#include <stop_token>
#include <variant>

#include "clean/request.h"
#include "clean/run_clean.h"
#include "clean/summary.h"
#include "sys/codepage.h"

namespace {

class KeepingSink final : public JobSink {
public:
    // Holds references to the run and the stop source; runTyped owns both, and both outlive the
    // sink.
    KeepingSink(TypedRun& run, int stopAfter, std::stop_source& stop) : run_(run), stopAfter_(stopAfter), stop_(stop) {}
    void progress(std::int32_t done, std::int32_t total) override {
        run_.progress.push_back(std::to_string(done) + " / " + std::to_string(total));
        // With stopAfter 3, the third call stores "3 / M" and then asks the stop; how far the job
        // goes after that is up to runClean.
        if (stopAfter_ >= 0 && static_cast<int>(run_.progress.size()) >= stopAfter_) stop_.request_stop();
    }
    void fileLeftAlone(const LeftAlone& file) override {
        run_.told.push_back("! " + gbkToUtf8(file.path) + " (" + gbkToUtf8(leftAloneText(file)) + ")");
    }
    void fileCleaned(const CleanedFile& file) override { run_.told.push_back("- " + gbkToUtf8(file.path)); }
    void fileReformatted(std::string_view path) override { run_.told.push_back("~ " + gbkToUtf8(path)); }
    void fileNotDropTable(std::string_view path) override { run_.told.push_back("? " + gbkToUtf8(path)); }

private:
    TypedRun& run_;
    int stopAfter_;
    std::stop_source& stop_;
};

}  // namespace

TypedRun runTyped(const std::string& directory, const std::string& items, const JobOptions& options, int stopAfter,
                  const std::filesystem::path& programDir) {
    TypedRun run;
    const auto request = makeCleanRequest({directory, items}, programDir, options);
    if (const auto* problem = std::get_if<InputProblem>(&request)) {
        run.problem = gbkToUtf8(problem->message);
        run.caption = gbkToUtf8(problem->caption);
        return run;
    }
    std::stop_source stop;
    KeepingSink sink(run, stopAfter, stop);
    // 0 asks the stop before the job starts, since the sink's check would fire only at the first
    // progress.
    if (stopAfter == 0) stop.request_stop();
    run.result = runClean(std::get<CleanRequest>(request), sink, stop.get_token());
    if (!run.result.ran) {
        run.problem = gbkToUtf8(run.result.problem.message);
        run.caption = gbkToUtf8(run.result.problem.caption);
    }
    return run;
}

std::string finalMessage(const JobResult& result) {
    std::string text;
    for (const std::string& line : endLines(result, nameAsItIs))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
