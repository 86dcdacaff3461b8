/* Offline search for tag names (a fixed prefix and up to N letters) whose case-insensitive string hash is
   one of the given values. Prints every name found. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Sixteen mixing values, picked by the low four bits of h after each character. */
static const uint32_t kMix[16] = {
    0x92b9a528, 0x25d4fc88, 0xedcbefb8, 0x51063a80, 0x91341c61, 0x0261229d, 0x726f48ed, 0xce1c088c,
    0x76253eb5, 0x31e3a0de, 0xa2aad215, 0xca7d6d27, 0xa5f98970, 0x0541c365, 0x3c14ff04, 0x5056af4f,
};
static uint32_t targets[8];
static int targetCount;
static char name[32];
static int prefixLength;

/* Appends each letter a-z at depth, advancing the three state words as main does for the prefix.
   Only names of exactly maxDepth letters are compared. */
static void Search(int depth, int maxDepth, uint32_t h, uint32_t a, uint32_t r) {
    for (int c = 'a'; c <= 'z'; ++c) {
        /* c is always a-z here, so subtracting 0x20 matches the fold main applies to prefix
           letters. */
        uint32_t h2 = (h << 3) ^ (uint32_t)(c - 0x20);
        uint32_t a2 = a + kMix[h2 & 15];
        uint32_t r2 = r ^ (a2 + h2);
        name[prefixLength + depth] = (char)c;
        if (depth + 1 == maxDepth) {
            for (int t = 0; t < targetCount; ++t)
                if (r2 == targets[t]) {
                    /* Terminates the name for printing; the next letter at that depth overwrites
                       the zero. */
                    name[prefixLength + depth + 1] = 0;
                    printf("%08x %s\n", targets[t], name);
                    fflush(stdout);
                }
        } else {
            Search(depth + 1, maxDepth, h2, a2, r2);
        }
    }
}

int main(int argc, char** argv) {
    /* find <prefix> <letters after it> <hash>... */
    const char* prefix = argv[1];
    int maxLen = atoi(argv[2]);
    for (int i = 3; i < argc; ++i)
        targets[targetCount++] = (uint32_t)strtoul(argv[i], 0, 16);
    uint32_t h = 0xe2c15c9d, a = 0x2170a28a, r = 0x325d1eae;
    for (; prefix[prefixLength]; ++prefixLength) {
        int c = prefix[prefixLength];
        name[prefixLength] = (char)c;
        /* Only a-z are folded; any other prefix character is mixed in unchanged. */
        h = (h << 3) ^ (uint32_t)(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        a += kMix[h & 15];
        r ^= a + h;
    }
    /* Each length gets its own full search, 26 to the power len names; a shorter name is never
       printed as part of a longer one. */
    for (int len = 1; len <= maxLen; ++len)
        Search(0, len, h, a, r);
    return 0;
}
