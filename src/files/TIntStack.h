// A bounded stack of integers; holds up to Capacity + 1 items and drops pushes beyond that.
#pragma once

#include <vector>

namespace orbiqa {

class TIntStack {
public:
    explicit TIntStack(int capacity);

    bool IsEmpty() const { return Top < 0; }
    void Push(int value);
    int Pop();  // 0 when empty
    void Clear() { Top = -1; }

    int Capacity;
    int Top = -1;

private:
    std::vector<int> Items;
};

}  // namespace orbiqa
