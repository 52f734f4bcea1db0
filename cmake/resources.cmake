# Packs the four data blocks of resources/ into C++ sources compiled into the library.
# (Filled in by the resource work; until then the library carries no blocks.)
set(TAGWELL_RESOURCE_SOURCES "")
