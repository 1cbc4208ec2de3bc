// What a block transfer in progress lets others see and do while it runs: its figures so
// far and a request to stop. The progress display reads this and nothing else of the link.
#pragma once

#include <cstdint>
#include <string>

namespace orbiqa {

class ITransferStatus {
public:
    virtual ~ITransferStatus() = default;
    // Bytes that have crossed the line in whole blocks.
    virtual int64_t TransferredBytes() const = 0;
    // What the transfer is doing or waiting for ("Waiting for first block...").
    virtual std::string TransferStatusText() const = 0;
    // Asks the transfer to stop at its next step; it then ends as cancelled by the user.
    virtual void RequestCancel() = 0;
};

}  // namespace orbiqa
