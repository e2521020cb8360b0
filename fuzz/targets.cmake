# The fuzz targets, one line each:
#   tessaly_add_fuzzer(NAME SOURCE [LIBS lib...] [SEED_MAGIC hex...])
# SOURCE defines LLVMFuzzerTestOneInput. LIBS default to tessaly_imaging.
# Seeds are the corpus files starting with one of the SEED_MAGIC byte
# prefixes (hex), or every corpus file when none is given; a dictionary
# fuzz/NAME.dict is used when present. Each target is built as a libFuzzer
# binary (fuzz/CMakeLists.txt) and replayed over fuzz/regressions/NAME by
# CTest (tests/fuzz_replay/CMakeLists.txt).
tessaly_add_fuzzer(fuzz_bmp fuzz_bmp.cpp SEED_MAGIC 424d)
tessaly_add_fuzzer(fuzz_pcx fuzz_pcx.cpp SEED_MAGIC 0a)
tessaly_add_fuzzer(fuzz_pnm fuzz_pnm.cpp SEED_MAGIC 5031 5032 5033 5034 5035 5036 5037)
tessaly_add_fuzzer(fuzz_detect fuzz_detect.cpp)
