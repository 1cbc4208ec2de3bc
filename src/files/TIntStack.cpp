/*
 * Bounded integer stack in a vector of Capacity + 1 slots; Top indexes the newest item.
 */
#include "files/TIntStack.h"

namespace orbiqa {

TIntStack::TIntStack(int capacity) : Capacity(capacity <= 0 ? 100 : capacity), Items(Capacity + 1) {}

void TIntStack::Push(int value) {
    if (Top < Capacity) Items[++Top] = value;
}

int TIntStack::Pop() { return Top < 0 ? 0 : Items[Top--]; }

}  // namespace orbiqa
