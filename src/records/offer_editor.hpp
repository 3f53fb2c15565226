/*
 * Describes an offer's form as nested value types, each struct followed by a macro line that lists
 * its members for the JSON reader and writer. Data runs from schema to sections, fields and one
 * control per field, and a description control nests further into sections, slots, blocks and
 * spans. A change in a field marked `refreshes` is told by an OfferEditorRefresh, while the
 * catalogue query and result page through product cards beside the form. The types share no state
 * and hold their parts by value, so a copied schema is independent of its source. Member lists,
 * tags and enum texts make up the exchanged format and have to change together with the code at
 * the other end.
 */
#pragma once
// The records of the offer editor: the form the native side builds for one
// offer (`OfferEditorSchema` with its sections, fields and controls), the
// generic form controls it falls back to, the structured description and the
// catalogue product cards. The schema goes to the front end and comes back
// whole with the seller's values; a control that fits none of the editor's
// own kinds is read as a generic `FormControl`, and a control that fits
// neither fails with the one text "data did not match any variant of
// untagged enum OfferEditorControl".
//
// The shipping forms keep their own number-only control (records::FormControl
// in shipping_options.hpp): its limits are always written, these are written
// only when present.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/form_option.hpp"
#include "core/json/form_text.hpp"
#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "core/search_text.hpp"
#include "records/enum_codes.hpp"

// A record named in failure messages by its variant name whose array form may
// end early (the engine has no public spelling for both at once).
#define VESTRANO_EDITOR_RECORD_NAMED_SHORT(Type, expecting, ...) \
  VJ_DETAIL_RECORD(Type, expecting, ::vestrano::json::detail::ArrayForm::Short, __VA_ARGS__)

namespace vestrano::offer_editor {

// Leaves the member out when it holds nothing. A held value is still written even if it is zero or
// an empty text: a `min` of 0 stays a limit, while no `min` means no limit is given.
template <class T>
using Present = json::Opt<T, json::OmitNone>;
// Leaves an empty collection out, so an empty list and a missing member mean the same to the
// reader. OnlyTrue below does this for false. Use a plain vector or bool where the other end must
// see the member each time.
template <class T>
using NonEmpty = json::Def<T, json::OmitEmpty>;
using OnlyTrue = json::Def<bool, json::OmitFalse>;

// --- Generic form controls ------------------------------------------------------

struct FormControlText {
  // Nothing typed is the empty text here, unlike the number and select controls, whose optional
  // value keeps "no value" apart from a real one.
  std::string value;
  Present<std::string> placeholder;
  Present<std::uint32_t> minLength;
  Present<std::uint32_t> maxLength;
  OnlyTrue multiline;
  Present<std::string> separator;
  friend bool operator==(const FormControlText&, const FormControlText&) = default;
};
// The five members that can be absent follow `value`, which lets the array form stop after the
// last one it needs. Placing a required member behind them would take that shortcut away.
VESTRANO_EDITOR_RECORD_NAMED_SHORT(FormControlText, "struct variant FormControl::Text", value, placeholder, minLength,
                                   maxLength, multiline, separator)

struct FormControlNumber {
  // None is a field not filled in, which differs from 0. Code that replaces none with 0 would turn
  // an empty field into an entered number.
  std::optional<double> value;
  Present<double> min;
  Present<double> max;
  Present<double> step;
  friend bool operator==(const FormControlNumber&, const FormControlNumber&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(FormControlNumber, "struct variant FormControl::Number", value, min, max, step)

struct FormControlReadOnly {
  FormText value;
  friend bool operator==(const FormControlReadOnly&, const FormControlReadOnly&) = default;
};
JSON_RECORD_NAMED(FormControlReadOnly, "struct variant FormControl::ReadOnly", value)

struct FormControlSelect {
  std::optional<std::string> value;
  std::vector<FormOption> options;
  friend bool operator==(const FormControlSelect&, const FormControlSelect&) = default;
};
JSON_RECORD_NAMED(FormControlSelect, "struct variant FormControl::Select", value, options)

struct FormControlSegmented {
  // Has the same members as FormControlSelect but must remain a type of its own: the variant tells
  // the two apart by alternative, so equal contents under "select" and "segmented" compare as
  // different controls.
  std::optional<std::string> value;
  std::vector<FormOption> options;
  friend bool operator==(const FormControlSegmented&, const FormControlSegmented&) = default;
};
JSON_RECORD_NAMED(FormControlSegmented, "struct variant FormControl::Segmented", value, options)

struct FormControlBoolean {
  bool value = false;
  friend bool operator==(const FormControlBoolean&, const FormControlBoolean&) = default;
};
JSON_RECORD_NAMED(FormControlBoolean, "struct variant FormControl::Boolean", value)

using FormControl = std::variant<FormControlText, FormControlNumber, FormControlReadOnly, FormControlSelect,
                                 FormControlSegmented, FormControlBoolean>;
// The tags stand in the order of the variant's alternatives, "text" for the first and "boolean"
// for the sixth. Reorder one list and the other has to follow, or a tag would name the wrong
// struct.
JSON_TAGGED_UNION(FormControl, "kind", "text", "number", "readOnly", "select", "segmented", "boolean")

// --- Description ------------------------------------------------------------------

struct DescriptionSpan {
  std::string text;
  OnlyTrue bold;
  OnlyTrue italic;
  OnlyTrue underline;
  friend bool operator==(const DescriptionSpan&, const DescriptionSpan&) = default;
};
// Marks that are off leave no trace in the JSON: the bold text Hi with no other mark becomes
// {"text":"Hi","bold":true}.
JSON_RECORD(DescriptionSpan, text, bold, italic, underline)

struct DescriptionParagraph {
  std::vector<DescriptionSpan> spans;
  friend bool operator==(const DescriptionParagraph&, const DescriptionParagraph&) = default;
};
JSON_RECORD_NAMED(DescriptionParagraph, "struct variant OfferDescriptionBlock::Paragraph", spans)

struct DescriptionHeading {
  // The type can hold 0 to 255; the levels a marketplace takes are listed apart, in
  // DescriptionCaps::headingLevels, and this record does not compare the two.
  std::uint8_t level = 1;
  std::vector<DescriptionSpan> spans;
  friend bool operator==(const DescriptionHeading&, const DescriptionHeading&) = default;
};
JSON_RECORD_NAMED(DescriptionHeading, "struct variant OfferDescriptionBlock::Heading", level, spans)

struct DescriptionList {
  bool ordered = false;
  // Items hold spans and not blocks, so a list cannot contain another list, a heading or an image.
  std::vector<std::vector<DescriptionSpan>> items;  // one list of spans per item
  friend bool operator==(const DescriptionList&, const DescriptionList&) = default;
};
JSON_RECORD_NAMED(DescriptionList, "struct variant OfferDescriptionBlock::List", ordered, items)

struct DescriptionImage {
  std::string url;
  friend bool operator==(const DescriptionImage&, const DescriptionImage&) = default;
};
JSON_RECORD_NAMED(DescriptionImage, "struct variant OfferDescriptionBlock::Image", url)

using OfferDescriptionBlock = std::variant<DescriptionParagraph, DescriptionHeading, DescriptionList, DescriptionImage>;
JSON_TAGGED_UNION(OfferDescriptionBlock, "kind", "paragraph", "heading", "list", "image")

struct DescriptionTextSlot {
  std::vector<OfferDescriptionBlock> blocks;
  friend bool operator==(const DescriptionTextSlot&, const DescriptionTextSlot&) = default;
};
JSON_RECORD_NAMED(DescriptionTextSlot, "struct variant DescriptionSlot::Text", blocks)

// An image slot; an empty url stands for a slot whose image is not chosen yet.
struct DescriptionImageSlot {
  std::string url;
  friend bool operator==(const DescriptionImageSlot&, const DescriptionImageSlot&) = default;
};
JSON_RECORD_NAMED(DescriptionImageSlot, "struct variant DescriptionSlot::Image", url)

using DescriptionSlot = std::variant<DescriptionTextSlot, DescriptionImageSlot>;
// The tag "image" also occurs among the blocks of a text slot. Its place decides the meaning: in
// `slots` it is a DescriptionImageSlot, in `blocks` a DescriptionImage.
JSON_TAGGED_UNION(DescriptionSlot, "kind", "text", "image")

struct DescriptionSection {
  std::vector<DescriptionSlot> slots;
  friend bool operator==(const DescriptionSection&, const DescriptionSection&) = default;
};
JSON_RECORD(DescriptionSection, slots)

enum class DescriptionBlockKind { Paragraph, Heading, List, Image };
// These texts repeat the tags of OfferDescriptionBlock so that the caps can name block kinds
// without holding a block. A new kind of block needs an entry in both.
JSON_ENUM(DescriptionBlockKind, (Paragraph, "paragraph"), (Heading, "heading"), (List, "list"), (Image, "image"))
enum class DescriptionMark { Bold, Italic, Underline };
JSON_ENUM(DescriptionMark, (Bold, "bold"), (Italic, "italic"), (Underline, "underline"))
enum class DescriptionSlotKind { Text, Image };
JSON_ENUM(DescriptionSlotKind, (Text, "text"), (Image, "image"))

using DescriptionLayout = std::vector<DescriptionSlotKind>;

// What a marketplace's description accepts.
struct DescriptionCaps {
  // `blocks` and `marks` are written even when empty, whereas the empty heading levels and layouts
  // further down are left out.
  std::vector<DescriptionBlockKind> blocks;
  std::vector<DescriptionMark> marks;
  NonEmpty<std::vector<std::uint8_t>> headingLevels;
  Present<std::uint32_t> maxChars;  // none: no limit
  // A layout is a row of slot kinds: {Image, Text} stands for an image slot followed by a text
  // slot, and {Text, Image} is a different layout because vectors compare in order.
  NonEmpty<std::vector<DescriptionLayout>> layouts;
  friend bool operator==(const DescriptionCaps&, const DescriptionCaps&) = default;
};
JSON_RECORD(DescriptionCaps, blocks, marks, headingLevels, maxChars, layouts)

// --- Catalogue ----------------------------------------------------------------------

struct CatalogProductDifference {
  std::string parameterId;
  std::string name;
  std::string catalog;
  std::string offer;
  friend bool operator==(const CatalogProductDifference&, const CatalogProductDifference&) = default;
};
JSON_RECORD(CatalogProductDifference, parameterId, name, catalog, offer)

enum class CatalogProposalState { Pending, Accepted, Rejected, Partial };
// The order is part of the format, since CatalogProposalStatus also reads its state from a
// position: 2 gives Rejected. A value inserted before the end would shift the meaning of the
// positions after it.
JSON_ENUM(CatalogProposalState, (Pending, "pending"), (Accepted, "accepted"), (Rejected, "rejected"),
          (Partial, "partial"))

// One subject of a proposal that the marketplace turned down.
struct CatalogProposalReason {
  FormText subject;
  Present<std::string> reason;
  friend bool operator==(const CatalogProposalReason&, const CatalogProposalReason&) = default;
};
JSON_RECORD_SHORT_ARRAY(CatalogProposalReason, subject, reason)

struct CatalogProposalStatus {
  std::string id;
  std::string createdAt;
  // Read from its text or its position (0 pending … 3 partial).
  json::EnumOrIndex<CatalogProposalState> state = CatalogProposalState::Pending;
  NonEmpty<std::vector<CatalogProposalReason>> reasons;
  friend bool operator==(const CatalogProposalStatus&, const CatalogProposalStatus&) = default;
};
JSON_RECORD_SHORT_ARRAY(CatalogProposalStatus, id, createdAt, state, reasons)

struct CatalogProductCard {
  std::string id;
  std::string name;
  Present<std::string> imageUrl;
  NonEmpty<std::vector<std::string>> eans;
  Present<std::string> category;
  OnlyTrue unverified;
  NonEmpty<std::vector<CatalogProductDifference>> differences;
  Present<CatalogProposalStatus> proposal;
  friend bool operator==(const CatalogProductCard&, const CatalogProductCard&) = default;
};
JSON_RECORD_SHORT_ARRAY(CatalogProductCard, id, name, imageUrl, eans, category, unverified, differences, proposal)

struct CatalogSearchQuery {
  SearchText phrase;
  std::optional<std::string> categoryId;
  std::optional<std::string> page;  // the previous result's nextPage
  friend bool operator==(const CatalogSearchQuery&, const CatalogSearchQuery&) = default;
};
// The array form may stop early, so a first search can be just the phrase, with no category and no
// page.
JSON_RECORD_SHORT_ARRAY(CatalogSearchQuery, phrase, categoryId, page)

struct CatalogCategory {
  std::string id;
  std::string name;
  Present<std::uint32_t> count;
  friend bool operator==(const CatalogCategory&, const CatalogCategory&) = default;
};
JSON_RECORD(CatalogCategory, id, name, count)

struct CatalogSearchResult {
  std::vector<CatalogProductCard> products;
  NonEmpty<std::vector<CatalogCategory>> categories;
  NonEmpty<std::vector<CatalogCategory>> categoryPath;
  // Goes back as CatalogSearchQuery::page to fetch the following results; none means there is no
  // further page to ask for.
  Present<std::string> nextPage;
  friend bool operator==(const CatalogSearchResult&, const CatalogSearchResult&) = default;
};
JSON_RECORD(CatalogSearchResult, products, categories, categoryPath, nextPage)

// --- The editor's own controls ----------------------------------------------------

struct OfferEditorNode {
  std::string value;
  std::string label;
  OnlyTrue disabled;
  // A node can hold nodes of its own type because std::vector accepts an element type that is
  // still incomplete at this point. A leaf has no children and the member is left out. Comparing
  // two nodes walks their whole subtrees.
  NonEmpty<std::vector<OfferEditorNode>> children;
  friend bool operator==(const OfferEditorNode&, const OfferEditorNode&) = default;
};
JSON_RECORD_SHORT_ARRAY(OfferEditorNode, value, label, disabled, children)

struct OfferEditorImage {
  std::string id;
  std::string url;
  friend bool operator==(const OfferEditorImage&, const OfferEditorImage&) = default;
};
JSON_RECORD(OfferEditorImage, id, url)

struct NumberUnitControl {
  std::optional<double> value;
  std::optional<std::string> unit;
  std::vector<FormOption> units;
  // One set of limits serves the whole control; the record has no place for limits that differ by
  // unit.
  Present<double> min;
  Present<double> max;
  Present<double> step;
  friend bool operator==(const NumberUnitControl&, const NumberUnitControl&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(NumberUnitControl, "struct variant OfferEditorControl::NumberUnit", value, unit,
                                   units, min, max, step)

struct MultiSelectControl {
  // Order counts in the comparison: {"a","b"} and {"b","a"} are different values, and a repeated
  // entry is kept as it is.
  std::vector<std::string> values;
  std::vector<FormOption> options;
  Present<std::uint32_t> minValues;
  Present<std::uint32_t> maxValues;
  friend bool operator==(const MultiSelectControl&, const MultiSelectControl&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(MultiSelectControl, "struct variant OfferEditorControl::MultiSelect", values,
                                   options, minValues, maxValues)

struct TreeControl {
  std::optional<std::string> value;
  std::vector<OfferEditorNode> nodes;
  friend bool operator==(const TreeControl&, const TreeControl&) = default;
};
JSON_RECORD_NAMED(TreeControl, "struct variant OfferEditorControl::Tree", value, nodes)

struct ImagesControl {
  std::vector<OfferEditorImage> images;
  NonEmpty<std::vector<OfferEditorImage>> pending;
  Present<std::string> sourceDirectory;
  Present<std::uint32_t> min;
  Present<std::uint32_t> max;
  friend bool operator==(const ImagesControl&, const ImagesControl&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(ImagesControl, "struct variant OfferEditorControl::Images", images, pending,
                                   sourceDirectory, min, max)

struct FileControl {
  // The control carries a file's name and its limits, not its contents.
  std::optional<std::string> fileName;
  Present<std::string> accept;
  Present<std::uint64_t> maxSizeBytes;
  friend bool operator==(const FileControl&, const FileControl&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(FileControl, "struct variant OfferEditorControl::File", fileName, accept,
                                   maxSizeBytes)

struct DescriptionControl {
  std::vector<DescriptionSection> sections;
  // The caps travel inside the control, so whoever edits the sections has the marketplace's rules
  // at hand without another request.
  DescriptionCaps caps;
  friend bool operator==(const DescriptionControl&, const DescriptionControl&) = default;
};
JSON_RECORD_NAMED(DescriptionControl, "struct variant OfferEditorControl::Description", sections, caps)

struct CatalogProductControl {
  // Kept apart from the card below: the value can be set while no card is present, so do not judge
  // from `product` whether something is chosen.
  std::optional<std::string> value;
  Present<CatalogProductCard> product;
  OnlyTrue skippable;
  friend bool operator==(const CatalogProductControl&, const CatalogProductControl&) = default;
};
VESTRANO_EDITOR_RECORD_NAMED_SHORT(CatalogProductControl, "struct variant OfferEditorControl::CatalogProduct", value,
                                   product, skippable)

struct OfferEditorControl : std::variant<NumberUnitControl, MultiSelectControl, TreeControl, ImagesControl,
                                         FileControl, DescriptionControl, CatalogProductControl, FormControl> {
  using variant::variant;
};
// Seven tags serve eight alternatives; the last one, FormControl, has none and takes what the tags
// do not match. {"kind":"boolean","value":true} matches none of the seven, so it is held as a
// FormControl that holds a FormControlBoolean, and reaching it takes two steps. A new tag must not
// repeat one of FormControl's, or it would claim controls meant for the fallback.
JSON_TAGGED_UNION_FALLBACK(OfferEditorControl, "kind", "numberUnit", "multiSelect", "tree", "images", "file",
                           "description", "catalogProduct")

// --- The form -------------------------------------------------------------------------

enum class OfferFieldStatus { Optional, Required, Error };
JSON_ENUM(OfferFieldStatus, (Optional, "optional"), (Required, "required"), (Error, "error"))

struct OfferFieldState {
  OfferFieldStatus status = OfferFieldStatus::Optional;
  // Not tied to the status: the record allows a message beside Optional or Required, and an Error
  // without one.
  Present<FormText> message;
  friend bool operator==(const OfferFieldState&, const OfferFieldState&) = default;
};
JSON_RECORD_SHORT_ARRAY(OfferFieldState, status, message)

struct OfferEditorField {
  // The name by which OfferEditorRefresh::path points to the field that changed.
  std::string path;
  FormText label;
  Present<FormText> hint;
  OfferFieldState state;
  // A field built without setting this holds an empty NumberUnitControl, the variant's first
  // alternative, and not an "unset" state. Code that builds fields has to assign the control
  // itself.
  OfferEditorControl control;
  OnlyTrue refreshes;  // a change asks for a new schema
  friend bool operator==(const OfferEditorField&, const OfferEditorField&) = default;
};
JSON_RECORD_SHORT_ARRAY(OfferEditorField, path, label, hint, state, control, refreshes)

struct OfferEditorSection {
  FormText title;
  std::vector<OfferEditorField> fields;
  friend bool operator==(const OfferEditorSection&, const OfferEditorSection&) = default;
};
JSON_RECORD(OfferEditorSection, title, fields)

// The form of one offer; the first seventeen members are the offer row's.
struct OfferEditorSchema {
  std::optional<std::int64_t> offerId;
  std::int64_t accountId = 0;
  ShipmentChannel channel;
  std::optional<std::string> externalId;
  std::optional<std::int64_t> jobId;
  std::optional<std::int64_t> templateOfferId;
  std::string title;
  std::string sku;
  std::optional<std::string> thumbnailUrl;
  std::optional<std::string> url;
  std::optional<db::OfferStatus> status;
  // The status the editor showed when it built the form, sent back as it came:
  // a save compares the form's status with it, not with the stored row (which
  // an Allegro load never brings up to date). None from a page that predates
  // it: the status counts as unchanged.
  std::optional<db::OfferStatus> shownStatus;
  Money price;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> vatRate;
  bool assetsReady = false;
  // Three states: none is kept apart from false, so test for a value before reading the answer.
  std::optional<bool> hasImagesListed;
  std::optional<std::string> errorMessage;
  std::vector<OfferEditorSection> sections;
  friend bool operator==(const OfferEditorSchema&, const OfferEditorSchema&) = default;
};
// A member missing from this list would be lost on the way to the front end and back. Dropping
// shownStatus, for one, would make a changed status count as unchanged.
JSON_RECORD(OfferEditorSchema, offerId, accountId, channel, externalId, jobId, templateOfferId, title, sku,
            thumbnailUrl, url, status, shownStatus, price, quantity, vatRate, assetsReady, hasImagesListed,
            errorMessage, sections)

// The `params` of a refresh: the field that changed and the form's values.
struct OfferEditorRefresh {
  std::optional<std::int64_t> offerId;
  std::int64_t accountId = 0;
  std::string path;
  // Raw JSON, because controls differ in the type of their value: text, number, boolean or list.
  // Numbers compare by value, so 1 equals 1.0, and the map sorts its keys, so the order they
  // arrive in does not affect equality.
  std::map<std::string, nlohmann::json> values;
  friend bool operator==(const OfferEditorRefresh&, const OfferEditorRefresh&) = default;
};
JSON_RECORD(OfferEditorRefresh, offerId, accountId, path, values)

struct OfferEditorImportResult {
  // Independent of `failed`: a result can carry images and an error text together, so check both.
  std::vector<OfferEditorImage> images;
  std::optional<std::string> failed;  // the upload's error text
  friend bool operator==(const OfferEditorImportResult&, const OfferEditorImportResult&) = default;
};
JSON_RECORD(OfferEditorImportResult, images, failed)

}  // namespace vestrano::offer_editor

// Stands outside the namespace, hence the full names. A type declared here needs its
// JSON_INSTANTIATE in offer_editor.cpp, or its users would find no definition when linking.
JSON_EXTERN(vestrano::offer_editor::OfferEditorSchema);
JSON_EXTERN(vestrano::offer_editor::OfferEditorRefresh);
JSON_EXTERN(vestrano::offer_editor::OfferEditorImportResult);
JSON_EXTERN(vestrano::offer_editor::CatalogSearchQuery);
JSON_EXTERN(vestrano::offer_editor::CatalogSearchResult);
JSON_EXTERN(vestrano::offer_editor::CatalogProposalStatus);
