# The order of the fixture's folders for the layering check's own test.
set(QUORIX_LAYERS low high)
