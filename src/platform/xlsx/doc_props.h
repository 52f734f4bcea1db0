// Document properties (docProps/core.xml, ECMA-376 Part 2 §11): the built-in
// properties Title, Subject, Author, Keywords, Comments, Category and the
// last author, read and changed in place.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tagwell::xlsx {

class CoreProperties {
 public:
  // A new part with the creator and the creation time set.
  void InitNew(std::string_view creator);
  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  // The value of a property by its host name ("Title", "Category", ...); "" when unset or unknown.
  std::string Get(std::string_view name) const;
  // False for a property name we do not know.
  bool Set(std::string_view name, std::string_view value);
  // Sets the modification time and last author before a save.
  void Touch(std::string_view user);
  bool Dirty() const { return dirty_; }
  std::string Serialize() const;

 private:
  pugi::xml_document doc_;
  bool dirty_ = false;
};

}  // namespace tagwell::xlsx
