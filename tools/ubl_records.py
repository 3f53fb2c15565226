#!/usr/bin/env python3
"""Writes the UBL aggregate records and readers from tools/ubl_records.txt.

  tools/ubl_records.py        # rewrites src/invoice_xml/ubl/ubl_aggregates.hpp and ubl_<file>.cpp

A record whose children name a type that is neither a value kind nor a record
of the table is left out (with a note): its reader comes with that type.
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "tools" / "ubl_records.txt"
OUT = ROOT / "src" / "invoice_xml" / "ubl"

VALUE_TYPES = {
    "identifier": "UblIdentifier", "code": "UblCode", "text": "UblText", "amount": "UblAmount",
    "quantity": "UblQuantity", "measure": "UblMeasure", "numeric": "UblNumeric", "binary": "UblBinaryObject",
    "date": "XmlDate", "time": "std::string", "indicator": "bool",
}

Child = collections.namedtuple("Child", "element kind occurrence namespace")
Record = collections.namedtuple("Record", "children snake_case reader")

NAMESPACES = {
    "cbc": "kUblBasicNamespace", "cac": "kUblAggregateNamespace", "ext": "kUblExtensionNamespace",
    "pl-cbc": "kPlBasicNamespace", "pl-cac": "kPlAggregateNamespace",
}


def parse():
    files = collections.OrderedDict()  # name -> (description, [record names])
    records = collections.OrderedDict()  # name -> Record
    externals = []
    current_file = current = None
    for number, raw in enumerate(TABLE.read_text().splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line:
            continue
        if m := re.fullmatch(r"external (\w+)", line):
            externals.append(m.group(1))
        elif m := re.fullmatch(r"file (\w+): (.+)", line):
            current_file = m.group(1)
            files[current_file] = (m.group(2), [])
        elif m := re.fullmatch(r"record ((?:Ubl|Pl)\w+)( snake_case)?(?: reader=(\w+))?", line):
            current = m.group(1)
            records[current] = Record([], bool(m.group(2)), m.group(3) or f"read_{snake(current)}")
            files[current_file][1].append(current)
        elif m := re.fullmatch(r"  (\w+) ([\w]+) (1|0\.\.1|\d\.\.n)(?: (cbc|cac|ext|pl-cbc|pl-cac))?", line):
            records[current].children.append(Child(m.group(1), m.group(2), m.group(3), m.group(4)))
        else:
            sys.exit(f"{TABLE}:{number}: cannot read: {raw}")
    return files, records, externals


def snake(name):
    # AllowanceChargeReasonCode -> allowance_charge_reason_code, UBLExtension -> ubl_extension
    name = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", name)
    return re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name).lower()


def member_name(record, child):
    return snake(child.element) if record.snake_case else child.element


def member_type(child):
    many = child.occurrence.endswith("n")
    if child.kind in VALUE_TYPES:
        t = VALUE_TYPES[child.kind]
        # The values of the UBL data types are boxed when optional; the small
        # ones (indicator, date, time) stay in place.
        boxed = t.startswith("Ubl")
        optional = f"UblOptional<{t}>" if boxed else f"std::optional<{t}>"
        return f"UblList<{t}>" if many else (optional if child.occurrence == "0..1" else t)
    return f"UblList<{child.kind}>" if many else f"std::unique_ptr<{child.kind}>"


def field(name, record, child):
    required = "true" if child.kind not in VALUE_TYPES and child.occurrence == "1" else "false"
    m = re.fullmatch(r"([0-9])\.\.n", child.occurrence)
    minimum = m.group(1) if m else "0"
    ns = NAMESPACES[child.namespace] if child.namespace else "{}"
    return f'UBL_CHILD({name}, {member_name(record, child)}, "{child.element}", {minimum}, {required}, {ns})'


def main():
    files, records, externals = parse()
    known = set(records) | set(externals)
    left_out = {r for r, record in records.items()
                if any(c.kind not in VALUE_TYPES and c.kind not in known for c in record.children)}
    while True:  # a record that holds a left-out one is left out too
        more = {r for r, record in records.items()
                if r not in left_out and any(c.kind in left_out for c in record.children)}
        if not more:
            break
        left_out |= more
    for r in sorted(left_out):
        print(f"left out (a child's type is not in the table): {r}")
    kept = [r for r in records if r not in left_out]

    h = ["#pragma once",
         "// The records of the standard UBL 2.1 aggregates of PEF invoices and credit",
         "// notes, one per aggregate type, and their readers.",
         "//",
         "// A record has one member per child element, in the order of the UBL schema,",
         "// named after the element: a required basic value by value, an optional one",
         "// in UblOptional (std::optional for an indicator, a date or a time), a time as",
         "// its collapsed text, a single aggregate through",
         "// an owning pointer (empty when absent), and lists in a UblList in document",
         "// order.",
         "// Records contain one another in cycles (an invoice line's delivery names a",
         "// shipment whose goods items name invoice lines), so all are declared first.",
         "// Their memory comes through UblRecordMemory (ubl_memory.hpp).",
         "//",
         "// Written by tools/ubl_records.py from tools/ubl_records.txt: change the table",
         "// and run the tool, not this file.",
         "#include <memory>", "#include <optional>", "#include <string>", "#include <type_traits>",
         "#include <vector>", "",
         '#include "invoice_xml/core/codec_error.hpp"', '#include "invoice_xml/core/xml_tree.hpp"',
         '#include "invoice_xml/ubl/ubl_list.hpp"', '#include "invoice_xml/ubl/ubl_memory.hpp"', '#include "invoice_xml/ubl/ubl_values.hpp"', "", "namespace vestrano::invoice_xml {", ""]
    h += [f"struct {r};" for r in externals + kept] + [""]
    for r in kept:
        h.append(f"struct {r} : UblRecordMemory {{")
        h += [f"  {member_type(c)} {member_name(records[r], c)};" for c in records[r].children]
        # Defined once in ubl_records.cpp: each would otherwise pull the whole
        # graph of records into every file that reads one.
        h += ["", f"  {r}();", f"  {r}({r}&&) noexcept;", f"  {r}& operator=({r}&&) noexcept;", f"  ~{r}();"]
        h += ["};", ""]
    h.append("// Each reader takes the matched element and gives its record or the first error.")
    h += [f"CodecResult<{r}> {records[r].reader}(const XmlElement& element);" for r in kept]
    h += ["", "// The same readers, into a default-constructed record in place."]
    h += [f"CodecResult<void> read_into(const XmlElement& element, {r}& record);" for r in kept]
    h += ["", "// The readers by record type, for the generic child readers."]
    h += [f"inline CodecResult<{r}> read_element(const XmlElement& e, std::type_identity<{r}>) {{\n"
          f"  return {records[r].reader}(e);\n}}" for r in kept]
    h += ["", "}  // namespace vestrano::invoice_xml", ""]
    (OUT / "ubl_aggregates.hpp").write_text("\n".join(h))

    for name, (description, names) in files.items():
        body = [f"// Readers of the UBL aggregates: {description}.",
                "// Written by tools/ubl_records.py from tools/ubl_records.txt.",
                '#include "invoice_xml/ubl/ubl_reader_engine.hpp"', "",
                "namespace vestrano::invoice_xml {", "using namespace ubl_engine;", ""]
        for r in (n for n in names if n not in left_out):
            body += [f"CodecResult<void> read_into(const XmlElement& element, {r}& record) {{",
                     "  static constexpr FieldSpec kFields[] = {",
                     ",\n".join("      " + field(r, records[r], c) for c in records[r].children) + "};",
                     "  return read_fields(element, &record, kFields);", "}", "",
                     f"CodecResult<{r}> {records[r].reader}(const XmlElement& element) {{",
                     f"  return read_record<{r}>(element);", "}", ""]
        body += ["}  // namespace vestrano::invoice_xml", ""]
        (OUT / f"ubl_{name}.cpp").write_text("\n".join(body))

    special = ["// The special members of the UBL aggregate records, defined once.",
               "// Written by tools/ubl_records.py from tools/ubl_records.txt.",
               '#include "invoice_xml/ubl/ubl_extension.hpp"', "", "namespace vestrano::invoice_xml {", ""]
    for r in kept:
        special += [f"{r}::{r}() = default;", f"{r}::{r}({r}&&) noexcept = default;",
                    f"{r}& {r}::operator=({r}&&) noexcept = default;", f"{r}::~{r}() = default;", ""]
    special += ["}  // namespace vestrano::invoice_xml", ""]
    (OUT / "ubl_records.cpp").write_text("\n".join(special))

    member_types = sorted({member_type(c) for r in kept for c in records[r].children})
    inst = ["// The member readers of the UBL aggregate tables, one per member type.",
            "// Written by tools/ubl_records.py from tools/ubl_records.txt.",
            '#include "invoice_xml/ubl/ubl_extension.hpp"', '#include "invoice_xml/ubl/ubl_reader_engine_impl.hpp"', "",
            "namespace vestrano::invoice_xml::ubl_engine {", ""]
    inst += [f"template CodecResult<void> read_member<{t}>(ChildCursor&, void*, const FieldSpec&);"
             for t in member_types]
    inst += ["", "}  // namespace vestrano::invoice_xml::ubl_engine", ""]
    (OUT / "ubl_member_readers.cpp").write_text("\n".join(inst))


if __name__ == "__main__":
    main()
