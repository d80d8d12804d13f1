#include "sequence/SequenceLoad.h"

#include <optional>
#include <vector>

#include "sequence/SequenceLoadRecords.h"

bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    std::vector<std::optional<SeqnSequenceRecord>> records;
    if (!ReadSeqnRecords(data, length, records)) return false;
    return true;
}

bool Sequence_Prepare() { return true; }

void FINALIZE_Sequence_Main() {}
