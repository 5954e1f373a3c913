// Case folding on Linux: ICU's simple folding.
#include "platform/TextCompare.h"

#include <unicode/uchar.h>

int32_t FoldCodePoint(int32_t c) {
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}
