import { describe, expect, it } from "vitest";
import type { OrderCustomer } from "./api";
import {
  COMPANY_REQUIRED,
  countryInput,
  customerForm,
  customerFromForm,
  INVALID_NIP,
  invoiceForm,
  invoiceFromForm,
  REQUIRED,
  validateCustomer,
  validateInvoice,
  type InvoiceForm,
} from "./orderEdits";

const customer: OrderCustomer = {
  name: "Anna Nowak",
  email: "anna@example.test",
  emailLocked: false,
  phone: "500600700",
  delivery: { name: "Anna Nowak", company: "Nowak sp.j.", street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" },
  pickupPoint: null,
  deliveryMethod: "Kurier",
};
const withPoint: OrderCustomer = { ...customer, pickupPoint: { id: "KRA01M", label: "Paczkomat KRA01M — Kraków" } };

describe("customer edit", () => {
  it.each([
    ["a filled form", customer, {}, {}],
    ["blank after trimming", customer, { name: "  ", city: "" }, { name: REQUIRED, city: REQUIRED }],
    ["the company may be empty", customer, { company: "" }, {}],
    ["the e-mail is required", customer, { email: " " }, { email: REQUIRED }],
    ["a locked e-mail is not checked", { ...customer, emailLocked: true }, { email: "" }, {}],
    ["the point code only with a pickup point", customer, { pointId: "" }, {}],
    ["the point code with a pickup point", withPoint, { pointId: "" }, { pointId: REQUIRED }],
    ["phone, street, postal code, country", customer, { phone: "", street: "", postalCode: "", country: "" }, { phone: REQUIRED, street: REQUIRED, postalCode: REQUIRED, country: REQUIRED }],
  ])("%s", (_name, original, change, errors) => {
    expect(validateCustomer({ ...customerForm(original), ...change }, original)).toEqual(errors);
  });

  it("trims the delivery name, turns an emptied company into null and keeps the rest", () => {
    const saved = customerFromForm({ ...customerForm(customer), name: " Ewa Lis ", company: "  ", city: "Tarnów" }, customer);
    expect(saved.name).toBe(" Ewa Lis ");
    expect(saved.delivery).toEqual({ name: "Ewa Lis", company: null, street: "Długa 5", postalCode: "30-001", city: "Tarnów", country: "PL" });
    expect(saved.deliveryMethod).toBe("Kurier");
  });

  it("keeps the order's point label while the code is unchanged, else labels the point with the typed code", () => {
    expect(customerFromForm(customerForm(withPoint), withPoint).pickupPoint).toEqual(withPoint.pickupPoint);
    expect(customerFromForm({ ...customerForm(withPoint), pointId: "WAW22A" }, withPoint).pickupPoint).toEqual({ id: "WAW22A", label: "WAW22A" });
  });

  it("keeps a locked e-mail as the order has it", () => {
    const locked = { ...customer, emailLocked: true };
    expect(customerFromForm({ ...customerForm(locked), email: "other@example.test" }, locked).email).toBe("anna@example.test");
  });

  it.each([
    ["pl", "PL"],
    ["deu", "DE"],
    ["łó", "ŁÓ"],
    ["", ""],
    // Letters whose capitals are longer: the two characters are counted on the upper-cased text.
    ["ßß", "SS"],
    ["ß", "SS"],
    ["aß", "AS"],
    ["ﬃ", "FF"],
    ["ﬁx", "FI"],
    // A capital with its combining mark is one letter of two characters and stays whole.
    ["ǰa", "J\u030C"],
  ])("the country typed as %j is kept as %j", (typed, kept) => {
    expect(countryInput(typed)).toBe(kept);
    expect([...countryInput(typed)].length).toBeLessThanOrEqual(2);
  });
});

describe("invoice data edit", () => {
  const base: InvoiceForm = { nip: "", company: "", name: "Anna Nowak", street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" };
  const address = { name: "Anna Nowak", street: "Długa 5", postalCode: "30-001", city: "Kraków", country: "PL" };

  it.each([
    ["a private buyer", {}, {}],
    ["no NIP needs the name but not the company", { name: " " }, { name: REQUIRED }],
    ["a NIP needs the company but not the name", { nip: "5252248481", name: "" }, { company: COMPANY_REQUIRED }],
    ["a Polish NIP is checked", { nip: "5252248482", company: "Firma" }, { nip: INVALID_NIP }],
    ["a lower-case Polish country is Polish", { nip: "123", company: "Firma", country: "pl" }, { nip: INVALID_NIP }],
    ["another country's number is not checked", { nip: "DE123", company: "Firma", country: "DE" }, {}],
    ["address fields are required", { street: "", postalCode: " ", city: "", country: "" }, { street: REQUIRED, postalCode: REQUIRED, city: REQUIRED, country: REQUIRED }],
  ])("%s", (_name, change, errors) => {
    expect(validateInvoice({ ...base, ...change })).toEqual(errors);
  });

  it("stores a Polish NIP as its ten digits and another country's number trimmed", () => {
    const polish = invoiceFromForm({ ...base, nip: " 525-224-84 81 ", company: " Firma ", country: "pl" });
    expect(polish).toEqual({ company: "Firma", taxId: "5252248481", address: { ...address, company: "Firma", country: "pl" } });
    expect(invoiceFromForm({ ...base, nip: " DE 123-45 ", company: "GmbH", country: "DE" }).taxId).toBe("DE 123-45");
    expect(invoiceFromForm(base)).toEqual({ company: null, taxId: null, address: { ...address, company: null } });
  });

  it("starts from the invoice data, else the delivery address without company, else an empty Polish address", () => {
    const invoice = { company: "Firma", taxId: "5252248481", address: { ...customer.delivery, company: "Firma" } };
    expect(invoiceForm(invoice, customer.delivery)).toMatchObject({ nip: "5252248481", company: "Firma", name: "Anna Nowak" });
    expect(invoiceForm(null, customer.delivery)).toEqual({ ...base, company: "" });
    expect(invoiceForm(null, null)).toEqual({ nip: "", company: "", name: "", street: "", postalCode: "", city: "", country: "PL" });
  });
});
