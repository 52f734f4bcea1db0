// The tables the start-up stages build once (column names, messages, genres,
// help topics, encodings, audio names, playlist formats, code page choices).
// After start-up nothing changes them; commands get const references to them.
#pragma once

#include "audio/mpeg_tables.h"
#include "core/help_topics.h"
#include "listsheet/column_model.h"
#include "playlist/playlist_formats.h"
#include "support/code_page_choices.h"
#include "support/message_table.h"
#include "tags/genres.h"
#include "tags/tag_version.h"
#include "tags/text_encoding.h"

namespace tagwell {

struct StartupTables {
  ColumnNames columnNames;                // stage 0
  MessageTable messages;                  // stage 1
  GenreTable genres;                      // stage 2
  HelpTopics helpTopics;                  // stage 8
  TagVersionLabels tagVersionLabels;      // stage 9
  TextEncodingTables encodings;           // stage 10
  bool encodingsLoaded = false;
  SampleRateTable sampleRates{};          // stage 11
  ChannelModeNames channelModes;          // stage 11
  PlaylistFormatNames playlistFormats;    // stage 12
  CodePageChoices codePageChoices;        // stage 13
};

// The add-in's start-up tables, for reading.
const StartupTables& Tables();

}  // namespace tagwell
