/*
 * Turns a link's lost-device state into one lowercase sentence and prints it to stderr at most
 * once per process, since the file-level Reported flag is never reset; the TConnectionObject
 * overloads give empty text or false when the target has no link.
 */
#include "DeviceLoss.h"

#include <cstdio>

#include "connections/TConnectionObject.h"
#include "link/TConnection.h"

namespace orbiqa::cli {

namespace {

bool Reported = false;

}  // namespace

std::string DeviceLossText(const TConnection& link) {
    if (!link.DeviceLost) return {};
    // The link says it as a sentence: "The device /dev/ttyUSB0 went away (hang-up)".
    std::string text = link.LastError;
    // A link sentence such as "The device X went away (hang-up)" is reused with its first letter
    // lowered; any other LastError becomes the cause in brackets after the device name.
    if (text.rfind("The device ", 0) == 0) {
        text[0] = 't';
        return text;
    }
    return "the device " + link.DeviceName() + " went away" + (text.empty() ? "" : " (" + text + ")");
}

std::string DeviceLossText(const TConnectionObject& target) {
    return target.Link ? DeviceLossText(*target.Link) : std::string();
}

bool ReportDeviceLoss(const TConnection& link) {
    const std::string text = DeviceLossText(link);
    if (text.empty()) return false;
    if (!Reported) std::fprintf(stderr, "orbiqa-cli: %s\n", text.c_str());
    Reported = true;
    return true;
}

bool ReportDeviceLoss(const TConnectionObject& target) { return target.Link && ReportDeviceLoss(*target.Link); }

bool IsDeviceLossMessage(const TConnectionObject& target, const std::string& text) {
    return target.Link && target.Link->DeviceLost && text == target.Link->LastError;
}

}  // namespace orbiqa::cli
