/*
 * Reads Newick text in one pass into a flat vector of nodes linked by index, then pairs the leaves
 * with genomes by name. The reader keeps a current node and what that node has had so far:
 * brackets and commas move to another node, labels and lengths fill the current one. A symbol out
 * of place ends the reading without a tree. Matching takes a form of the names only when it fits
 * as a whole.
 */
#include "export/newick.h"

#include <charconv>
#include <system_error>
#include <functional>
#include <map>

namespace vorlyn {
namespace {

bool blank(char letter) { return letter == ' ' || letter == '\t' || letter == '\n' || letter == '\r'; }

class NewickReader {
 public:
  explicit NewickReader(std::string_view text) : text_(text) {}

  std::optional<NewickTree> read() {
    // The root exists before the first byte is read, so it is node 0, and a lone label such as
    // "A;" gives a tree whose root is its only leaf.
    tree_.nodes.emplace_back();
    std::size_t current = 0;
    State state;
    bool anything = false;
    while (skipBlanksAndComments()) {
      if (at_ == text_.size()) break;
      const char letter = text_[at_];
      if (letter == ';' && depth_ == 0) break;
      anything = true;
      if (letter == '(' || letter == ',') {
        // A '(' may only open a node that has had nothing yet, which refuses "A(B)" and "(A)(B)";
        // a ',' outside brackets would need a sibling of the root, which has no parent.
        if (letter == '(' ? !state.fresh : depth_ == 0) return std::nullopt;
        ++at_;
        if (letter == '(') ++depth_;
        // '(' goes down to a first child, ',' across to a sibling: "(A,B)" makes A node 1 and B
        // node 2, both under node 0.
        current = addNode(letter == '(' ? current : tree_.nodes[current].parent);
        state = State();
      } else if (letter == ')') {
        if (depth_ == 0) return std::nullopt;
        ++at_;
        --depth_;
        current = tree_.nodes[current].parent;
        // The node whose children just ended can still take a label and a length, but no second
        // list of children.
        state = State{false, false, false};
      } else if (letter == ':') {
        if (state.measured) return std::nullopt;
        ++at_;
        if (!skipBlanksAndComments()) return std::nullopt;
        // A failed read leaves at_ where it was: "(A:,B)" goes on at the comma, while in "(A:x,B)"
        // the x comes up as a label after a length and is refused.
        readLength(tree_.nodes[current]);
        state.fresh = false;
        state.measured = true;
      } else {
        std::string label;
        if (state.named || state.measured || !readLabel(label)) return std::nullopt;
        if (tree_.nodes[current].children.empty()) tree_.nodes[current].name = std::move(label);
        state.fresh = false;
        state.named = true;
      }
    }
    if (!anything || depth_ != 0 || at_ > text_.size()) return std::nullopt;
    if (at_ < text_.size() && text_[at_] != ';') return std::nullopt;  // a comment left open
    // Nodes are added as the text opens them, so index order is text order.
    for (std::size_t node = 0; node < tree_.nodes.size(); ++node) {
      if (tree_.nodes[node].children.empty()) tree_.leaves.push_back(node);
    }
    return std::move(tree_);
  }

 private:
  // What the node being read has had so far: nothing (a '(' may open its children), its
  // label, its length.
  struct State {
    bool fresh = true;
    bool named = false;
    bool measured = false;
  };

  // False for a comment that is not closed.
  bool skipBlanksAndComments() {
    while (at_ < text_.size()) {
      if (blank(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '[') {
        const std::size_t close = text_.find(']', at_);
        if (close == std::string_view::npos) return false;
        at_ = close + 1;
      } else {
        break;
      }
    }
    return true;
  }

  // A quoted label ('' stands for one quote) or one that runs up to a blank or a character of
  // the tree's own; false for a quote that is not closed.
  bool readLabel(std::string& label) {
    if (text_[at_] == '\'') {
      // 'it''s' adds "it", then one quote for the pair, steps over both and adds "s"; the quote
      // without a partner ends the label.
      for (++at_;; at_ += 2) {
        const std::size_t quote = text_.find('\'', at_);
        if (quote == std::string_view::npos) return false;
        label.append(text_.substr(at_, quote - at_));
        at_ = quote;
        if (quote + 1 >= text_.size() || text_[quote + 1] != '\'') break;
        label += '\'';
      }
      ++at_;
      return true;
    }
    // read() has dealt with the characters that stop this loop, so at least one byte is taken and
    // the reading moves on.
    while (at_ < text_.size()) {
      const char letter = text_[at_];
      if (blank(letter) || letter == '(' || letter == ')' || letter == ',' || letter == ':' ||
          (letter == ';' && depth_ == 0)) {
        break;
      }
      label += letter;
      ++at_;
    }
    return true;
  }

  // The number after a colon, read the same under any locale; none after the colon leaves the
  // node without a length.
  void readLength(NewickNode& node) {
    const char* begin = text_.data() + at_;
    const char* end = text_.data() + text_.size();
    if (begin < end && *begin == '+') ++begin;  // from_chars takes no plus sign
    double length = 0;
    const auto [stop, error] = std::from_chars(begin, end, length);
    // A number out of double's range ends here too; its digits are then met as a label after a
    // length, which refuses the text.
    if (error != std::errc()) return;
    node.length = length;
    node.hasLength = true;
    at_ = static_cast<std::size_t>(stop - text_.data());
  }

  std::size_t addNode(std::size_t parent) {
    // An index stays good when emplace_back moves the nodes; a reference taken before it would
    // not.
    const std::size_t node = tree_.nodes.size();
    tree_.nodes.emplace_back();
    tree_.nodes[node].parent = parent;
    tree_.nodes[parent].children.push_back(node);
    return node;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  NewickTree tree_;
};

std::string iqTreeForm(const std::string& name) {
  std::string form = name;
  for (char& letter : form) {
    const auto byte = static_cast<unsigned char>(letter);
    const bool kept = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= 'a' && byte <= 'z') ||
                      std::string_view("_-./|").find(letter) != std::string_view::npos;
    if (!kept) letter = '_';
  }
  return form;
}

std::string fastTreeForm(const std::string& name) { return name.substr(0, name.find_first_of("(),:")); }

// The genome of each leaf when the leaves are the keys one to one; none otherwise.
std::vector<std::size_t> matchedLeaves(const NewickTree& tree, const std::vector<std::string>& keys) {
  // Equal counts, distinct keys and no key met twice together make the pairing one to one.
  if (tree.leaves.size() != keys.size()) return {};
  std::map<std::string, std::size_t> genomeOf;
  for (std::size_t genome = 0; genome < keys.size(); ++genome) {
    // Names a form makes alike cannot be told apart: "a b" and "a#b" are both "a_b" to iqTreeForm,
    // so that form is given up.
    if (!genomeOf.emplace(keys[genome], genome).second) return {};
  }
  std::vector<bool> seen(keys.size(), false);
  std::vector<std::size_t> genomes;
  for (const std::size_t leaf : tree.leaves) {
    const auto found = genomeOf.find(tree.nodes[leaf].name);
    if (found == genomeOf.end() || seen[found->second]) return {};
    seen[found->second] = true;
    genomes.push_back(found->second);
  }
  return genomes;
}

}  // namespace

std::optional<NewickTree> parseNewick(std::string_view text) { return NewickReader(text).read(); }

std::vector<std::string> newickLeafNames(std::string_view text) {
  const std::optional<NewickTree> tree = parseNewick(text);
  std::vector<std::string> names;
  if (!tree) return names;
  for (const std::size_t leaf : tree->leaves) names.push_back(tree->nodes[leaf].name);
  return names;
}

std::vector<std::size_t> leafGenomes(const NewickTree& tree, const std::vector<std::string>& names) {
  const std::function<std::string(const std::string&)> forms[] = {
      [](const std::string& name) { return name; }, iqTreeForm, fastTreeForm};
  for (const auto& form : forms) {
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(form(name));
    std::vector<std::size_t> genomes = matchedLeaves(tree, keys);
    if (!genomes.empty()) return genomes;
  }
  return {};
}

}  // namespace vorlyn
