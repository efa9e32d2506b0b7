// The one source of pos_test_pch, the target that builds the test binaries' precompiled header.
