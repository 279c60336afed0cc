# The geometry tool's pure parts (word boxes, baselines, the unreadable-text rule) on made-up words.
add_test(NAME FrameGeometryTool COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/tools/frame_geometry_test.py)
