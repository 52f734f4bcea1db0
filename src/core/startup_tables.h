// The tables the start-up stages build once (column names, messages, genres,
// help topics, encodings, audio names, playlist formats, code page choices).
// After start-up nothing changes them; commands get const references to them.
// A table that costs much and that few commands read is only armed by its
// stage and built on its first read.
#pragma once

#include <atomic>
#include <mutex>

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

// A table that its start-up stage arms with the function that builds it; the
// first Get() (from any thread) builds it, once. Before the stage, Get() gives
// the empty table.
template <typename Table>
class FirstUseTable {
 public:
  using Builder = Table (*)();

  // At start-up, before any reader.
  void Arm(Builder build) { build_ = build; }
  bool Armed() const { return build_ != nullptr; }
  bool Built() const { return built_.load(std::memory_order_acquire); }

  const Table& Get() const {
    static const Table kEmpty{};
    if (build_ == nullptr) return kEmpty;
    std::call_once(once_, [this] {
      table_ = build_();
      built_.store(true, std::memory_order_release);
    });
    return table_;
  }

 private:
  Builder build_ = nullptr;
  mutable std::once_flag once_;
  mutable Table table_{};
  mutable std::atomic<bool> built_{false};
};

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
  FirstUseTable<CodePageChoices> codePageChoices;  // stage 13 (opens a converter per code page)
};

// The add-in's start-up tables, for reading.
const StartupTables& Tables();

}  // namespace tagwell
