// The two local edits of the order details screen: the customer as the
// shipment will carry it and the buyer as the invoice will carry it. Neither
// is written back to the order; both live only while the order is shown.
import { platformLabel } from "../../catalog/platforms";
import { cutToCharacters } from "../../lib/cutText";
import { isValidNip, stripNip } from "../../lib/nip";
import type { OrderAddress, OrderCustomer, OrderInvoiceData } from "./api";

export const REQUIRED = "orderDetails.form.required";
export const COMPANY_REQUIRED = "orderDetails.invoice.form.companyRequired";
export const INVALID_NIP = "orderDetails.invoice.form.invalidNip";

/** Field name -> catalogue key of its error; empty when the form is valid. */
export type FormErrors<F extends string> = Partial<Record<F, string>>;

const blank = (text: string) => text.trim() === "";

/** "inpost_merchant" -> "InPost Merchant": how the hints name the order's platform (the catalogue's label). */
export function platformName(code: string): string {
  return platformLabel(code);
}

/**
 * The country field keeps at most two characters, upper-cased as typed. Upper-casing can lengthen
 * a text ("ß" is "SS", "ﬃ" is "FFI"), so the cut comes after it: never more than two characters.
 */
export function countryInput(text: string): string {
  return cutToCharacters(text.toUpperCase(), 2);
}

export interface CustomerForm {
  name: string;
  company: string;
  phone: string;
  email: string;
  pointId: string;
  street: string;
  postalCode: string;
  city: string;
  country: string;
}
export type CustomerField = keyof CustomerForm;

export function customerForm(customer: OrderCustomer): CustomerForm {
  const d = customer.delivery;
  return {
    name: customer.name,
    company: d.company ?? "",
    phone: customer.phone ?? "",
    email: customer.email ?? "",
    pointId: customer.pickupPoint?.id ?? "",
    street: d.street,
    postalCode: d.postalCode,
    city: d.city,
    country: d.country,
  };
}

export function validateCustomer(form: CustomerForm, original: OrderCustomer): FormErrors<CustomerField> {
  const required: CustomerField[] = ["name", "phone", "street", "postalCode", "city", "country"];
  if (!original.emailLocked) required.push("email");
  if (original.pickupPoint) required.push("pointId");
  const errors: FormErrors<CustomerField> = {};
  for (const field of required) if (blank(form[field])) errors[field] = REQUIRED;
  return errors;
}

/**
 * The customer the shipment will carry. The pickup point keeps the label that
 * came with the order while its id is unchanged; a typed id is its own label.
 */
export function customerFromForm(form: CustomerForm, original: OrderCustomer): OrderCustomer {
  const name = form.name.trim();
  const point = original.pickupPoint;
  return {
    ...original,
    name: form.name,
    phone: form.phone,
    email: original.emailLocked ? original.email : form.email,
    delivery: {
      name,
      company: blank(form.company) ? null : form.company,
      street: form.street,
      postalCode: form.postalCode,
      city: form.city,
      country: form.country,
    },
    pickupPoint: point ? { id: form.pointId, label: form.pointId === point.id ? point.label : form.pointId } : null,
  };
}

export interface InvoiceForm {
  nip: string;
  company: string;
  name: string;
  street: string;
  postalCode: string;
  city: string;
  country: string;
}
export type InvoiceField = keyof InvoiceForm;

/** Start values: the current invoice data, else the delivery address without company, else an empty Polish address. */
export function invoiceForm(current: OrderInvoiceData | null, delivery: OrderAddress | null): InvoiceForm {
  if (current) {
    const a = current.address;
    return {
      nip: current.taxId ?? "",
      company: current.company ?? "",
      name: a.name,
      street: a.street,
      postalCode: a.postalCode,
      city: a.city,
      country: a.country,
    };
  }
  if (delivery) {
    return { nip: "", company: "", name: delivery.name, street: delivery.street, postalCode: delivery.postalCode, city: delivery.city, country: delivery.country };
  }
  return { nip: "", company: "", name: "", street: "", postalCode: "", city: "", country: "PL" };
}

const isPolish = (form: InvoiceForm) => form.country.trim().toUpperCase() === "PL";

export function validateInvoice(form: InvoiceForm): FormErrors<InvoiceField> {
  const hasNip = !blank(form.nip);
  const errors: FormErrors<InvoiceField> = {};
  if (hasNip && blank(form.company)) errors.company = COMPANY_REQUIRED;
  if (hasNip && isPolish(form) && !isValidNip(form.nip)) errors.nip = INVALID_NIP;
  if (!hasNip && blank(form.name)) errors.name = REQUIRED;
  for (const field of ["street", "postalCode", "city", "country"] as const) if (blank(form[field])) errors[field] = REQUIRED;
  return errors;
}

/** The buyer the invoice will carry: a Polish NIP is kept as its digits, another country's number as typed, trimmed. */
export function invoiceFromForm(form: InvoiceForm): OrderInvoiceData {
  const company = blank(form.company) ? null : form.company.trim();
  const taxId = blank(form.nip) ? null : isPolish(form) ? stripNip(form.nip) : form.nip.trim();
  return {
    company,
    taxId,
    address: { name: form.name, company, street: form.street, postalCode: form.postalCode, city: form.city, country: form.country },
  };
}
