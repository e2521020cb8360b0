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
tessaly_add_fuzzer(fuzz_jpeg fuzz_jpeg.cpp SEED_MAGIC ffd8ff)
tessaly_add_fuzzer(fuzz_png fuzz_png.cpp SEED_MAGIC 89504e47)
tessaly_add_fuzzer(fuzz_tiff fuzz_tiff.cpp SEED_MAGIC 49492a00 4d4d002a 49492b00 4d4d002b)
tessaly_add_fuzzer(fuzz_gif fuzz_gif.cpp SEED_MAGIC 474946)
tessaly_add_fuzzer(fuzz_jp2 fuzz_jp2.cpp SEED_MAGIC 0000000c6a502020 ff4fff51)
tessaly_add_fuzzer(fuzz_webp fuzz_webp.cpp SEED_MAGIC 52494646)
tessaly_add_fuzzer(fuzz_frame_to_pdf fuzz_frame_to_pdf.cpp LIBS tessaly_engine tessaly_pdf)
tessaly_add_fuzzer(fuzz_page_size_txt fuzz_page_size_txt.cpp LIBS tessaly_engine SEED_MAGIC 2c)
tessaly_add_fuzzer(fuzz_stamp_text fuzz_stamp_text.cpp LIBS tessaly_engine SEED_MAGIC 7e7e)
tessaly_add_fuzzer(fuzz_stamp_shaping fuzz_stamp_shaping.cpp LIBS tessaly_engine tessaly_stamp_shaping PkgConfig::HARFBUZZ
                   SEED_MAGIC e58c97)
tessaly_add_fuzzer(fuzz_lossless fuzz_lossless.cpp)
tessaly_add_fuzzer(fuzz_jpeg_header fuzz_jpeg_header.cpp LIBS tessaly_engine tessaly_pdf SEED_MAGIC ffd8ff)
tessaly_add_fuzzer(fuzz_cli_arguments fuzz_cli_arguments.cpp LIBS tessaly_cli CLI11::CLI11
                   SEED_MAGIC 2d2d2d2d2d2d2d2d)
