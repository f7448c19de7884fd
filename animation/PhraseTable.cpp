/*
 * Linear search for an exact tick; results point into the static table.
 */
#include "animation/PhraseTable.h"

const Phrase* FindPhrase(int32_t tick) {
    for (const Phrase& p : PhraseTable)
        if (p.Tick == tick) return &p;
    return nullptr;
}
