// An error log decoded as text for people, or as JSON for programs.
#pragma once

#include <string>

#include "errors/ErrorLog.h"

namespace orbiqa {

std::string ErrorReportText(const TErrorLog& log);
std::string ErrorReportJson(const TErrorLog& log);
// One block of the reports, for a report written while the log is read: the text of block
// number (from 1) of total, and the JSON object (columns and captions from log).
std::string ErrorBlockText(const TErrorLog& log, const ErrorInfo& e, int64_t number, int64_t total);
std::string ErrorBlockJson(const TErrorLog& log, const ErrorInfo& e);
std::string JsonString(const std::string& text);

}  // namespace orbiqa
