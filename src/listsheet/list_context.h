// What the list commands (Read, Write) work with: the command's context, the
// start-up tables that name columns, genres and audio facts, the tag scratch
// buffer, and the running count of the files a Read has listed.
#pragma once

#include <cstdint>
#include <string>

#include "audio/mpeg_tables.h"
#include "listsheet/column_model.h"
#include "support/command_context.h"
#include "tags/genres.h"
#include "tags/tag_buffer.h"
#include "tags/tag_options.h"
#include "tags/tag_version.h"

namespace tagwell {

struct ListContext {
  CommandContext& command;
  const ColumnNames& columnNames;
  const GenreTable& genres;
  const ChannelModeNames& channelModes;
  const SampleRateTable& sampleRates;
  const TagVersionLabels& tagVersionLabels;
  TagBuffer& tagBuffer;  // shared by the tag reader, audio analysis and writers
  // The files listed so far by this Read, and the folder it reads.
  int32_t processedCount = 0;
  std::u16string readFolder;
};

// The options the tag readers and writers take, from the command's code page,
// the genre table and the settings snapshot; no deferred exchanges.
TagReadOptions ReadOptions(const ListContext& list);
TagWriteOptions WriteOptions(const ListContext& list);

}  // namespace tagwell
