/*
 * Mirrors the application's AccessNode tree as a tree of ATK objects for the accessibility bridge.
 * AccessMirror holds a root Node (the application object) whose one child is the window. Each Node
 * owns one reference to its AtkObject, and the object points back to its node until the node is
 * destroyed; after that, the object's callbacks see null and report it as defunct or empty.
 * update() compares each fresh tree with the mirror, reusing, creating and dropping Nodes and
 * raising ATK signals. Actions a reader asks for look up the node's id in the host's current tree
 * and reach the application through AccessHost::activate or synthetic key and text events.
 */
#include "runtime/ui/atk/atspi_tree.h"

#include <atk/atk.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// How an object serves a reader: plain, with read-only text (its value),
// as an editable text field, or as the window (which tells of its activation).
enum class Kind : std::uint8_t { Plain, Text, Entry, Window };

// The role goes onto the object, and the kind picks its GObject type (type_of), and with it the
// interfaces it offers.
struct RoleEntry {
  AtkRole role;
  Kind kind;
};
// The toolkit's roles as AT-SPI's. The tree's own root (role application)
// is the window, so it is exposed as the frame under the application object.
RoleEntry role_entry(AccessRole role) {
  switch (role) {
    // The tree's own root becomes the frame under the application object that the AccessMirror
    // constructor makes.
    case AccessRole::Application: return {ATK_ROLE_FRAME, Kind::Window};
    case AccessRole::Toolbar: return {ATK_ROLE_TOOL_BAR, Kind::Plain};
    case AccessRole::TabList: return {ATK_ROLE_PAGE_TAB_LIST, Kind::Plain};
    case AccessRole::Tab: return {ATK_ROLE_PAGE_TAB, Kind::Plain};
    case AccessRole::Group: return {ATK_ROLE_GROUPING, Kind::Plain};
    case AccessRole::Annotation: return {ATK_ROLE_COMMENT, Kind::Plain};
    // Grid and Cell are Text kinds, so a reader can read their value through AtkText.
    case AccessRole::Grid: return {ATK_ROLE_TABLE, Kind::Text};
    case AccessRole::Row: return {ATK_ROLE_TABLE_ROW, Kind::Plain};
    case AccessRole::Cell: return {ATK_ROLE_TABLE_CELL, Kind::Text};
    case AccessRole::Button: return {ATK_ROLE_PUSH_BUTTON, Kind::Plain};
    case AccessRole::TextField: return {ATK_ROLE_ENTRY, Kind::Entry};
  }
  // Reached only for a value outside the listed enumerators.
  return {ATK_ROLE_UNKNOWN, Kind::Plain};
}

// One node's own content as exposed (its children apart).
struct Content {
  std::string id;
  AccessRole role = AccessRole::Group;
  std::string label;
  std::string description;
  std::optional<std::string> value;
  std::optional<Rect> bounds;
  bool focused = false;
  bool focusable = false;
  bool selected = false;
  bool busy = false;
  std::optional<std::uint32_t> position;  // one-based
  std::optional<std::uint32_t> set_size;
};

// What changed in a node's content.
enum Change : unsigned {
  kName = 1u << 0,
  kDescription = 1u << 1,
  kValue = 1u << 2,
  kBounds = 1u << 3,
  kFocused = 1u << 4,
  kSelected = 1u << 5,
  kBusy = 1u << 6,
  kOther = 1u << 7,
};

// Assigns only on a difference, so the bits name just the fields that really changed.
template <typename T>
void take(T& into, const T& from, unsigned& changes, unsigned bit) {
  if (into == from) return;
  into = from;  // strings keep their capacity: an unchanged length allocates nothing
  changes |= bit;
}

// An exact comparison with no tolerance, so any moved coordinate counts as a bounds change.
bool same_rect(const Rect& a, const Rect& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// Reads the record's fields into the exposed content; answers what changed.
unsigned assign(Content& c, const AccessNode& n) {
  unsigned changes = 0;
  take(c.id, n.id, changes, kOther);
  take(c.role, n.role, changes, kOther);
  take(c.label, n.label, changes, kName);
  take(c.description, n.description, changes, kDescription);
  take(c.value, n.value, changes, kValue);
  // When presence differs the test short-circuits; otherwise, if n.bounds is set, c.bounds is set
  // too, so both can be dereferenced.
  if (n.bounds.has_value() != c.bounds.has_value() || (n.bounds && !same_rect(*n.bounds, *c.bounds))) {
    c.bounds = n.bounds;
    changes |= kBounds;
  }
  take(c.focused, n.focused, changes, kFocused);
  take(c.focusable, n.focusable, changes, kOther);
  take(c.selected, n.selected, changes, kSelected);
  take(c.busy, n.busy, changes, kBusy);
  take(c.position, n.position_in_set, changes, kOther);
  take(c.set_size, n.set_size, changes, kOther);
  return changes;
}

// The key a child is matched by among its siblings.
std::uint64_t node_key(const AccessNode& n) {
  // Without an id, siblings with the same label and role share a key; matching then tells them
  // apart only by order.
  if (auto id = n.identity()) return *id;
  // Without an id: the label's hash, told apart by the role.
  return access_node_identity(n.label) ^ ((static_cast<std::uint64_t>(n.role) + 1) * 0x9e3779b97f4a7c15ULL);
}

}  // namespace

struct AccessMirror::Node {
  // Lets the object callbacks reach the host and the activation flag through ObjectAccess.
  AccessMirror* mirror = nullptr;
  // Null only for the application object, which is_app_object relies on, and for vanished
  // children, which are cut loose before their removal is announced.
  Node* parent = nullptr;
  AtkObject* object = nullptr;  // one reference, the mirror's
  Kind kind = Kind::Plain;
  // The node_key of the AccessNode this node was last matched to.
  std::uint64_t key = 0;
  Content content;
  // Owns the subtree, so destroying a node destroys its descendants and detaches their objects.
  std::vector<std::unique_ptr<Node>> children;
  ~Node();
};

// The mirror's state that its objects read.
struct ObjectAccess {
  static AccessHost& host(const AccessMirror::Node& n) { return n.mirror->host_; }
  static bool active(const AccessMirror::Node& n) { return n.mirror->active_; }
};

}  // namespace orvo

// --- the GObject types ------------------------------------------------------------------------------

using orvo::AccessMirror;
using MirrorNode = orvo::AccessMirror::Node;

extern "C" {

// The instance struct all four types begin with, so node_of can cast any of their instances to it.
typedef struct {
  AtkObject parent;
  MirrorNode* node;  // null once the node has vanished
} OrvoAccessible;
typedef struct {
  AtkObjectClass parent_class;
} OrvoAccessibleClass;

// Adds no fields; it differs from the base only in implementing AtkText.
typedef struct {
  OrvoAccessible parent;
} OrvoTextAccessible;
typedef struct {
  OrvoAccessibleClass parent_class;
} OrvoTextAccessibleClass;

// Adds no fields; it implements AtkWindow with no methods of its own, so the window's signals are
// ATK's defaults.
typedef struct {
  OrvoAccessible parent;
} OrvoWindowAccessible;
typedef struct {
  OrvoAccessibleClass parent_class;
} OrvoWindowAccessibleClass;

// Derives from the text type, so an entry offers both AtkText and AtkEditableText.
typedef struct {
  OrvoTextAccessible parent;
} OrvoEntryAccessible;
typedef struct {
  OrvoTextAccessibleClass parent_class;
} OrvoEntryAccessibleClass;

}  // extern "C"

namespace {

// Declared ahead because the type definitions below name these interface initialisers.
void orvo_component_init(AtkComponentIface* iface);
void orvo_action_init(AtkActionIface* iface);
void orvo_text_init(AtkTextIface* iface);
void orvo_editable_init(AtkEditableTextIface* iface);

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
// Four types: the base with AtkComponent and AtkAction, then text, window and entry derived from
// it, each adding one interface.
G_DEFINE_TYPE_WITH_CODE(OrvoAccessible, orvo_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, orvo_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, orvo_action_init))
G_DEFINE_TYPE_WITH_CODE(OrvoTextAccessible, orvo_text_accessible, orvo_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, orvo_text_init))
G_DEFINE_TYPE_WITH_CODE(OrvoWindowAccessible, orvo_window_accessible, orvo_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, nullptr))
G_DEFINE_TYPE_WITH_CODE(OrvoEntryAccessible, orvo_entry_accessible, orvo_text_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, orvo_editable_init))
#pragma GCC diagnostic pop

namespace {

using orvo::Content;
using orvo::ObjectAccess;

// The component, action, text and editable pointers passed to the callbacks are all the same
// object, so the same cast serves each of them.
MirrorNode* node_of(gpointer object) { return reinterpret_cast<OrvoAccessible*>(object)->node; }

// The application object: the mirror's root, whose content has no role.
bool is_app_object(const MirrorNode* n) { return n->parent == nullptr; }

const gchar* orvo_get_name(AtkObject* object) {
  MirrorNode* n = node_of(object);
  // The pointer stays valid only while the label is unchanged and the node exists.
  return n ? n->content.label.c_str() : nullptr;
}
const gchar* orvo_get_description(AtkObject* object) {
  MirrorNode* n = node_of(object);
  // An empty description answers null, so the reader gets no description rather than an empty one.
  return n && !n->content.description.empty() ? n->content.description.c_str() : nullptr;
}
AtkObject* orvo_get_parent(AtkObject* object) {
  MirrorNode* n = node_of(object);
  // The application object has no parent here, and neither does a vanished node.
  return n && n->parent ? n->parent->object : nullptr;
}
gint orvo_get_n_children(AtkObject* object) {
  MirrorNode* n = node_of(object);
  return n ? static_cast<gint>(n->children.size()) : 0;
}
AtkObject* orvo_ref_child(AtkObject* object, gint i) {
  MirrorNode* n = node_of(object);
  if (!n || i < 0 || static_cast<std::size_t>(i) >= n->children.size()) return nullptr;
  // ref_child hands out a new reference that the caller releases; the mirror keeps its own.
  return ATK_OBJECT(g_object_ref(n->children[static_cast<std::size_t>(i)]->object));
}
gint orvo_get_index_in_parent(AtkObject* object) {
  MirrorNode* n = node_of(object);
  // The application object and vanished objects answer -1.
  if (!n || !n->parent) return -1;
  const auto& siblings = n->parent->children;
  // A linear search over the siblings, since nodes keep no index.
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == n) return static_cast<gint>(i);
  return -1;
}

AtkStateSet* orvo_ref_state_set(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  MirrorNode* n = node_of(object);
  if (!n) {
    // An object whose node is gone says only that it is defunct.
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const Content& c = n->content;
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  // The application object and the frame show even without bounds, because their extents come from
  // the screen frame.
  if (c.bounds || is_app_object(n) || object->role == ATK_ROLE_FRAME) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  // Only the window reports ACTIVE, and only while the mirror is active.
  if (n->kind == orvo::Kind::Window && ObjectAccess::active(*n)) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  if (c.focusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (c.focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  // Tabs, cells and rows are selectable by role, whether or not they are selected now.
  if (object->role == ATK_ROLE_PAGE_TAB || object->role == ATK_ROLE_TABLE_CELL ||
      object->role == ATK_ROLE_TABLE_ROW)
    atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
  if (c.selected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
  if (c.busy) atk_state_set_add_state(set, ATK_STATE_BUSY);
  // Every entry is editable and single-line; AtkText reads its value as one line.
  if (n->kind == orvo::Kind::Entry) {
    atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  }
  return set;
}

AtkAttribute* attribute(const char* name, std::uint32_t number) {
  // GLib allocations, as ATK expects when it frees an attribute set.
  auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  a->name = g_strdup(name);
  a->value = g_strdup_printf("%u", number);
  return a;
}

// The position in the set and the set size, as readers take them.
AtkAttributeSet* orvo_get_attributes(AtkObject* object) {
  MirrorNode* n = node_of(object);
  AtkAttributeSet* set = nullptr;
  if (!n) return set;
  // Appended in this order, and the set stays null when neither is known. Example: position 3 of 5
  // gives posinset "3" then setsize "5".
  if (n->content.position) set = g_slist_append(set, attribute("posinset", *n->content.position));
  if (n->content.set_size) set = g_slist_append(set, attribute("setsize", *n->content.set_size));
  return set;
}

}  // namespace

// Set once on the base class; the three subtypes inherit these overrides.
static void orvo_accessible_class_init(OrvoAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = orvo_get_name;
  atk->get_description = orvo_get_description;
  atk->get_parent = orvo_get_parent;
  atk->get_n_children = orvo_get_n_children;
  atk->ref_child = orvo_ref_child;
  atk->get_index_in_parent = orvo_get_index_in_parent;
  atk->ref_state_set = orvo_ref_state_set;
  atk->get_attributes = orvo_get_attributes;
}
// The back pointer stays null until create or the mirror's constructor sets it.
static void orvo_accessible_init(OrvoAccessible* self) { self->node = nullptr; }
// The subtypes need no setup of their own; they differ only in the interfaces they implement.
static void orvo_text_accessible_class_init(OrvoTextAccessibleClass*) {}
static void orvo_text_accessible_init(OrvoTextAccessible*) {}
static void orvo_window_accessible_class_init(OrvoWindowAccessibleClass*) {}
static void orvo_window_accessible_init(OrvoWindowAccessible*) {}
static void orvo_entry_accessible_class_init(OrvoEntryAccessibleClass*) {}
static void orvo_entry_accessible_init(OrvoEntryAccessible*) {}

namespace {

using orvo::AccessHost;
using orvo::AccessNode;

// A depth-first search that answers the first node with the id.
const AccessNode* node_with_id(const AccessNode& node, std::string_view id) {
  if (node.id == id) return &node;
  for (const AccessNode& child : node.children)
    if (const AccessNode* found = node_with_id(child, id)) return found;
  return nullptr;
}

// The node as the application's current tree holds it: a reader acts on
// what is there now, never on the tree of the last frame.
struct LiveNode {
  // The id the node has in the current tree, to pass to AccessHost::activate.
  std::string id;
  // Whether the node holds the keyboard focus now, which the commit action requires.
  bool focused = false;
};
// Asks the host for its current tree on every call and searches it. It answers nothing for a
// vanished node, a node without an id, a host without a tree, or an id no longer there.
std::optional<LiveNode> live_node(MirrorNode* n) {
  if (!n || n->content.id.empty()) return std::nullopt;
  std::optional<AccessNode> tree = ObjectAccess::host(*n).current_tree();
  const AccessNode* found = tree ? node_with_id(*tree, n->content.id) : nullptr;
  if (!found) return std::nullopt;
  return LiveNode{found->id, found->focused};
}
std::optional<std::string> live_id(MirrorNode* n) {
  std::optional<LiveNode> live = live_node(n);
  if (!live) return std::nullopt;
  return std::move(live->id);
}

// --- AtkComponent

void orvo_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  // All four outputs stay zero for a vanished node or one with no bounds.
  gint ex = 0, ey = 0, ew = 0, eh = 0;
  MirrorNode* n = node_of(component);
  if (n) {
    AccessHost& host = ObjectAccess::host(*n);
    // The frame is in device pixels and bounds are in logical units, so bounds are scaled up and
    // the frame's size scaled down.
    orvo::Rect frame = host.screen_frame();
    double scale = host.display_scale();
    std::optional<orvo::Rect> r = n->content.bounds;
    if (!r && (is_app_object(n) || ATK_OBJECT(component)->role == ATK_ROLE_FRAME))
      r = orvo::Rect{0.0, 0.0, (frame.x1 - frame.x0) / scale, (frame.y1 - frame.y0) / scale};
    if (r) {
      ex = static_cast<gint>(std::lround(r->x0 * scale));
      ey = static_cast<gint>(std::lround(r->y0 * scale));
      ew = static_cast<gint>(std::lround((r->x1 - r->x0) * scale));
      eh = static_cast<gint>(std::lround((r->y1 - r->y0) * scale));
      // Other coordinate kinds keep the window-relative values. Parent coordinates subtract the
      // parent's scaled origin, but only when the parent has bounds.
      if (coords == ATK_XY_SCREEN) {
        ex += static_cast<gint>(frame.x0);
        ey += static_cast<gint>(frame.y0);
      } else if (coords == ATK_XY_PARENT && n->parent && n->parent->content.bounds) {
        ex -= static_cast<gint>(std::lround(n->parent->content.bounds->x0 * scale));
        ey -= static_cast<gint>(std::lround(n->parent->content.bounds->y0 * scale));
      }
    }
  }
  if (x) *x = ex;
  if (y) *y = ey;
  if (width) *width = ew;
  if (height) *height = eh;
}

gboolean orvo_grab_focus(AtkComponent* component) {
  std::optional<std::string> id = live_id(node_of(component));
  // node_of is non-null here, since live_id found an id only on an existing node.
  return id && ObjectAccess::host(*node_of(component)).activate(*id, {orvo::InvocationKind::Focus, {}});
}

void orvo_component_init(AtkComponentIface* iface) {
  iface->get_extents = orvo_get_extents;
  iface->grab_focus = orvo_grab_focus;
}

// --- AtkAction: "click" activates the control; a text field's "activate"
// commits what was typed into it, as Enter does.

constexpr const char* kClick = "click";
constexpr const char* kCommit = "activate";

// Actions reach the application by id, so a node without one offers none.
gint orvo_get_n_actions(AtkAction* action) {
  MirrorNode* n = node_of(action);
  if (!n || n->content.id.empty()) return 0;
  return n->kind == orvo::Kind::Entry ? 2 : 1;
}

const gchar* orvo_action_name(AtkAction* action, gint i) {
  if (i < 0 || i >= orvo_get_n_actions(action)) return nullptr;
  // Index 0 is click and index 1 is commit, which only entries have.
  return i == 0 ? kClick : kCommit;
}

// A key is fed as a press then a release, both with the same modifiers.
void press(AccessHost& host, const char* key, std::uint32_t modifiers = 0) {
  host.feed(orvo::KeyEvent{key, true, modifiers, {}});
  host.feed(orvo::KeyEvent{key, false, modifiers, {}});
}

gboolean orvo_do_action(AtkAction* action, gint i) {
  if (i < 0 || i >= orvo_get_n_actions(action)) return FALSE;
  MirrorNode* n = node_of(action);
  std::optional<LiveNode> live = live_node(n);
  if (!live) return FALSE;
  AccessHost& host = ObjectAccess::host(*n);
  if (i == 0) return host.activate(live->id, {orvo::InvocationKind::Activate, {}});
  if (!live->focused) return FALSE;  // nothing is being typed into it
  // Enter goes to whatever holds the keyboard focus, which is why focus was checked first.
  press(host, "Enter");
  return TRUE;
}

const gchar* orvo_action_description(AtkAction* action, gint i) {
  if (i < 0 || i >= orvo_get_n_actions(action)) return nullptr;
  return i == 0 ? "Activate the control" : "Commit the typed text";
}

void orvo_action_init(AtkActionIface* iface) {
  iface->get_n_actions = orvo_get_n_actions;
  iface->get_name = orvo_action_name;
  iface->do_action = orvo_do_action;
  iface->get_description = orvo_action_description;
}

// --- AtkText: the node's value, read only; offsets count characters.

const std::string& text_of(MirrorNode* n) {
  // A static empty string keeps the returned reference valid for nodes with no value and for
  // vanished nodes.
  static const std::string kEmpty;
  return n && n->content.value ? *n->content.value : kEmpty;
}

gchar* orvo_get_text(AtkText* text, gint start, gint end) {
  const std::string& s = text_of(node_of(text));
  glong count = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
  // A negative end, or one past the text, reads to the end. Example: for a five-character value,
  // get_text(2, -1) yields characters 2 to 5.
  if (end < 0 || end > count) end = static_cast<gint>(count);
  start = std::clamp<gint>(start, 0, end);
  // Offsets count characters, not bytes, and the result is a new GLib string for the caller to
  // free.
  return g_utf8_substring(s.c_str(), start, end);
}

gint orvo_get_character_count(AtkText* text) {
  const std::string& s = text_of(node_of(text));
  return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
}

// No caret is tracked, so the caret always sits after the last character.
gint orvo_get_caret_offset(AtkText* text) { return orvo_get_character_count(text); }

gunichar orvo_get_character_at_offset(AtkText* text, gint offset) {
  const std::string& s = text_of(node_of(text));
  // An offset outside the text answers character 0.
  if (offset < 0 || offset >= orvo_get_character_count(text)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gchar* orvo_get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity, gint* start, gint* end) {
  // One line of text: every granularity a reader asks for here reads the whole.
  gint count = orvo_get_character_count(text);
  (void)offset;
  // Any offset and granularity report the whole text, from 0 to its character count.
  if (start) *start = 0;
  if (end) *end = count;
  return orvo_get_text(text, 0, count);
}

// A selection is never reported, matching the read-only text.
gint orvo_get_n_selections(AtkText*) { return 0; }

void orvo_text_init(AtkTextIface* iface) {
  iface->get_text = orvo_get_text;
  iface->get_character_count = orvo_get_character_count;
  iface->get_caret_offset = orvo_get_caret_offset;
  iface->get_character_at_offset = orvo_get_character_at_offset;
  iface->get_string_at_offset = orvo_get_string_at_offset;
  iface->get_n_selections = orvo_get_n_selections;
}

// --- AtkEditableText: setting the text of a field. The application first
// gets the chance to take the value whole; otherwise the field is opened as
// a click opens it, its text selected and typed over, as a user would.

void orvo_set_text_contents(AtkEditableText* editable, const gchar* contents) {
  MirrorNode* n = node_of(editable);
  std::optional<std::string> id = live_id(n);
  if (!id) return;
  AccessHost& host = ObjectAccess::host(*n);
  std::string_view text = contents ? contents : "";
  // The host may take the value whole, and then nothing is typed.
  if (host.activate(*id, {orvo::InvocationKind::SetValue, std::string(text)})) return;
  // If the field cannot be opened, nothing is typed into whatever else has the focus.
  if (!host.activate(*id, {orvo::InvocationKind::Activate, {}})) return;
  // Home then Shift+End selects the whole single line, so what follows replaces it.
  press(host, "Home");
  press(host, "End", orvo::kModShift);
  // An empty text cannot be typed, so Backspace deletes the selection instead.
  if (text.empty())
    press(host, "Backspace");
  else
    host.feed(orvo::TextEvent{std::string(text)});
}

void orvo_editable_init(AtkEditableTextIface* iface) { iface->set_text_contents = orvo_set_text_contents; }

}  // namespace

// --- the mirror ---------------------------------------------------------------------------------------

namespace orvo {

AccessMirror::Node::~Node() {
  // Children go first, so each level's objects are detached before their parent's object is
  // released.
  children.clear();
  if (object) {
    // The back pointer is cleared before the mirror's reference is dropped, so a reader still
    // holding the object finds it defunct.
    reinterpret_cast<OrvoAccessible*>(object)->node = nullptr;
    g_object_unref(object);
  }
}

namespace {

// The GObject type for a kind, which gives the object its interfaces.
GType type_of(Kind kind) {
  switch (kind) {
    case Kind::Text: return orvo_text_accessible_get_type();
    case Kind::Entry: return orvo_entry_accessible_get_type();
    case Kind::Window: return orvo_window_accessible_get_type();
    case Kind::Plain: break;
  }
  return orvo_accessible_get_type();
}

// One update pass: it builds and refreshes nodes and counts the created, changed and removed nodes
// in stats.
struct Updater {
  AccessMirror* mirror;
  AccessUpdate stats;

  // Recursive: it makes the node and its whole subtree, and counts every node it makes in
  // stats.created.
  std::unique_ptr<MirrorNode> create(MirrorNode* parent, const AccessNode& from) {
    auto n = std::make_unique<MirrorNode>();
    n->mirror = mirror;
    n->parent = parent;
    n->key = node_key(from);
    RoleEntry role = role_entry(from.role);
    n->kind = role.kind;
    n->object = ATK_OBJECT(g_object_new(type_of(role.kind), nullptr));
    // The back pointer is set before anything can ask the object about its node.
    reinterpret_cast<OrvoAccessible*>(n->object)->node = n.get();
    n->object->role = role.role;
    // The change bits are ignored: a new object raises no change events, and its parent announces
    // it as added.
    assign(n->content, from);
    if (!from.id.empty()) atk_object_set_accessible_id(n->object, from.id.c_str());
    ++stats.created;
    n->children.reserve(from.children.size());
    for (const AccessNode& child : from.children) n->children.push_back(create(n.get(), child));
    return n;
  }

  void notify(MirrorNode& n, unsigned changes, const Content& before) {
    AtkObject* o = n.object;
    if (changes & kName) g_object_notify(G_OBJECT(o), "accessible-name");
    if (changes & kDescription) g_object_notify(G_OBJECT(o), "accessible-description");
    if (changes & kFocused) atk_object_notify_state_change(o, ATK_STATE_FOCUSED, n.content.focused);
    if (changes & kSelected) atk_object_notify_state_change(o, ATK_STATE_SELECTED, n.content.selected);
    if (changes & kBusy) atk_object_notify_state_change(o, ATK_STATE_BUSY, n.content.busy);
    // Only text kinds report a value change, as the removal of the whole old text and then the
    // insertion of the new, counted in characters. Example: "12" becoming "123" removes 0..2 and
    // inserts 0..3.
    if ((changes & kValue) && n.kind != Kind::Plain) {
      const char* old_text = before.value ? before.value->c_str() : "";
      const char* new_text = n.content.value ? n.content.value->c_str() : "";
      gint old_count = static_cast<gint>(g_utf8_strlen(old_text, -1));
      gint new_count = static_cast<gint>(g_utf8_strlen(new_text, -1));
      if (old_count > 0) g_signal_emit_by_name(o, "text-remove", 0, old_count, old_text);
      if (new_count > 0) g_signal_emit_by_name(o, "text-insert", 0, new_count, new_text);
    }
    if (changes & kBounds) {
      AtkRectangle r{};
      // The extents come from the content already updated, in screen coordinates.
      orvo_get_extents(ATK_COMPONENT(o), &r.x, &r.y, &r.width, &r.height, ATK_XY_SCREEN);
      g_signal_emit_by_name(o, "bounds-changed", &r);
    }
  }

  // The node's content, then its children; `n` already matched `from`.
  void refresh(MirrorNode& n, const AccessNode& from) {
    // Only a text whose value changed pays for a copy of what it was.
    Content before;
    // notify reads only the value of before, so no other field is copied.
    if (n.kind != Kind::Plain && n.content.value != from.value) before.value = n.content.value;
    unsigned changes = assign(n.content, from);
    // Kind cannot change here, because matches requires the same kind, so only the role and id
    // need reapplying.
    if (changes & kOther) {
      n.object->role = role_entry(n.content.role).role;
      if (!n.content.id.empty()) atk_object_set_accessible_id(n.object, n.content.id.c_str());
    }
    // A node counts as changed once, however many of its fields changed.
    if (changes) {
      ++stats.changed;
      notify(n, changes, before);
    }
    // The node's own events come before those of its children.
    refresh_children(n, from);
  }

  // The same kind keeps the object's GObject type right. Id-bearing and id-less nodes never stand
  // in for each other.
  bool matches(const MirrorNode& old, const AccessNode& from, std::uint64_t key) const {
    return old.key == key && old.kind == role_entry(from.role).kind && old.content.id.empty() == from.id.empty();
  }

  void refresh_children(MirrorNode& n, const AccessNode& from) { refresh_children(n, std::span(from.children)); }

  void refresh_children(MirrorNode& n, std::span<const AccessNode> fresh) {
    auto& old = n.children;
    // The common frame: the same children in the same order.
    bool same = old.size() == fresh.size();
    // The fast path: same count, and every child matches the fresh child in the same place.
    for (std::size_t i = 0; same && i < fresh.size(); ++i) same = matches(*old[i], fresh[i], node_key(fresh[i]));
    if (same) {
      for (std::size_t i = 0; i < fresh.size(); ++i) refresh(*old[i], fresh[i]);
      return;
    }
    // Match each new child to an old one with its key, searching on from
    // the last match (children mostly keep their order: a scroll shifts
    // them). A child without an id that matched nothing takes the unmatched
    // old child at its place when that has no id either and serves alike
    // (the worksheet of another sheet, renamed): it is told of as changed,
    // not made again with all its children. The children are replaced whole
    // before any event is raised, so a reader asking back while it hears of
    // them finds them consistent.
    std::vector<std::unique_ptr<MirrorNode>> next(fresh.size());
    // Example: old [A,B,C] and fresh [B,C,D]. B is found at 1 and C at 2; the search for D wraps
    // from 0 and finds nothing, so D is made and A removed.
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      std::uint64_t key = node_key(fresh[i]);
      // A taken old child is left null, so each one is matched at most once.
      for (std::size_t k = 0; k < old.size() && !next[i]; ++k) {
        std::size_t j = (cursor + k) % old.size();
        if (old[j] && matches(*old[j], fresh[i], key)) {
          next[i] = std::move(old[j]);
          cursor = j + 1;
        }
      }
    }
    for (std::size_t i = 0; i < fresh.size() && i < old.size(); ++i) {
      if (next[i] || !old[i] || !old[i]->content.id.empty() || !fresh[i].id.empty()) continue;
      if (old[i]->kind != role_entry(fresh[i].role).kind) continue;
      next[i] = std::move(old[i]);
      // The reused child takes the fresh key, so the next update matches it by what it now shows.
      next[i]->key = node_key(fresh[i]);
    }
    // Newly made children are not refreshed, since create already filled them; they are only
    // announced as added.
    std::vector<bool> made(fresh.size(), false);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (next[i]) continue;
      next[i] = create(&n, fresh[i]);
      made[i] = true;
    }
    std::vector<std::unique_ptr<MirrorNode>> gone = std::move(old);
    old = std::move(next);
    // Vanished children first, from the last, each with its former index.
    for (std::size_t j = gone.size(); j-- > 0;) {
      // Null entries are children that were moved into the new list.
      if (!gone[j]) continue;
      // The removed count covers the whole vanished subtree.
      stats.removed += count(*gone[j]);
      // The parent is cleared so the vanished object no longer reports a parent while it is
      // announced.
      gone[j]->parent = nullptr;
      g_signal_emit_by_name(n.object, "children-changed::remove", static_cast<guint>(j), gone[j]->object);
      // Destroying the node detaches its objects, so readers holding them find them defunct.
      gone[j].reset();
    }
    // Reused children may raise their own change events and recurse into their own children.
    for (std::size_t i = 0; i < fresh.size(); ++i)
      if (!made[i]) refresh(*old[i], fresh[i]);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (!made[i]) continue;
      g_signal_emit_by_name(n.object, "children-changed::add", static_cast<guint>(i), old[i]->object);
      // A new focused child gets its focus announced here, because create raises no change events.
      if (old[i]->content.focused) atk_object_notify_state_change(old[i]->object, ATK_STATE_FOCUSED, TRUE);
    }
  }

  // The count includes the node itself.
  static std::size_t count(const MirrorNode& n) {
    std::size_t total = 1;
    for (const auto& c : n.children) total += count(*c);
    return total;
  }
};

// A depth-first search that answers the first object with the id.
AtkObject* find_in(const MirrorNode& n, std::string_view id) {
  if (n.content.id == id) return n.object;
  for (const auto& c : n.children)
    if (AtkObject* o = find_in(*c, id)) return o;
  return nullptr;
}

}  // namespace

// The application object has no key, id or kind of window, and its label is the application's
// name.
AccessMirror::AccessMirror(AccessHost& host, std::string app_name) : host_(host) {
  root_ = std::make_unique<Node>();
  root_->mirror = this;
  root_->object = ATK_OBJECT(g_object_new(orvo_accessible_get_type(), nullptr));
  reinterpret_cast<OrvoAccessible*>(root_->object)->node = root_.get();
  root_->object->role = ATK_ROLE_APPLICATION;
  root_->content.label = std::move(app_name);
}

// Destroying root_ destroys the whole tree and detaches every object.
AccessMirror::~AccessMirror() = default;

AtkObject* AccessMirror::root() const { return root_->object; }

AccessUpdate AccessMirror::update(const AccessNode& tree) {
  Updater updater{this, {}};
  // The application's tree is the application object's one child.
  AtkObject* window = root_->children.empty() ? nullptr : root_->children.front()->object;
  // The tree goes through the same matching as a one-element child list. A window whose key or
  // kind no longer matches is made again, and the old one removed.
  updater.refresh_children(*root_, std::span(&tree, 1));
  // After refresh_children with one fresh child, the root always has exactly one child.
  Node& now = *root_->children.front();
  // A window object made anew while the application is active is announced as activated.
  if (now.object != window && now.kind == Kind::Window && active_) g_signal_emit_by_name(now.object, "activate");
  return updater.stats;
}

void AccessMirror::set_active(bool active) {
  // Repeating the current state raises nothing.
  if (active == active_) return;
  active_ = active;
  // Without a window there is nothing to tell; the flag is still kept for the window to come.
  if (root_->children.empty() || root_->children.front()->kind != Kind::Window) return;
  AtkObject* window = root_->children.front()->object;
  atk_object_notify_state_change(window, ATK_STATE_ACTIVE, active);
  g_signal_emit_by_name(window, active ? "activate" : "deactivate");
}

AtkObject* AccessMirror::find(std::string_view id) const {
  // Many nodes, the root among them, have no id, so an empty id is never searched for.
  if (id.empty()) return nullptr;
  return find_in(*root_, id);
}

// The count includes the application object.
std::size_t AccessMirror::object_count() const { return Updater::count(*root_); }

}  // namespace orvo
