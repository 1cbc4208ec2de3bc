// An error log decoded as text for people, or as JSON for programs.
#pragma once

#include <string>

#include "errors/ErrorLog.h"

namespace orbiqa {

std::string ErrorReportText(const TErrorLog& log);
std::string ErrorReportJson(const TErrorLog& log);
std::string JsonString(const std::string& text);

}  // namespace orbiqa
