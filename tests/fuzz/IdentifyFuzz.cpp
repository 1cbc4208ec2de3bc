// Identification of the firmware and the robot (TConnectionObject::Identify) against a
// target that answers anything: the first byte chooses the prompts the link has learned, the
// rest is the script of the fake link. It ends with a known kind and a description.
#include "FakeTarget.h"
#include "FuzzSupport.h"
#include "connections/TConnectionObject.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallSilentPrompts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ScopedVirtualClock clock;
    TConnectionObject target("fuzz");
    FakeLink& fake = AttachFakeLink(target, data + 1, size - 1, clock, data[0]);

    const int kind = target.Identify();
    FUZZ_CHECK(kind == target.TargetKind);
    FUZZ_CHECK(kind == tkNone || kind == tkLegacyPql || kind == tkKorvexia || kind == tkCommandLine ||
               kind == tkFramework);
    FUZZ_CHECK(!target.TargetDescription.empty());
    FUZZ_CHECK(fake.Identified == (kind != tkNone));
    // The three first commands, or what of them went out before the device went away.
    const std::string first = "\r\r.ver\r";
    FUZZ_CHECK(fake.Written.rfind(first, 0) == 0 || first.rfind(fake.Written, 0) == 0);
    FUZZ_CHECK(!target.IsBusy());
    return 0;
}
