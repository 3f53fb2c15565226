// The order details' two edit forms: the customer for the shipment and the
// buyer for the invoice. Errors show only after the first save attempt; a save
// with errors does nothing more.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { TextInput, type TextInputProps } from "../../controls/fields";
import type { OrderAddress, OrderCustomer, OrderInvoiceData } from "./api";
import {
  countryInput,
  customerForm,
  customerFromForm,
  invoiceForm,
  invoiceFromForm,
  platformName,
  validateCustomer,
  validateInvoice,
  type FormErrors,
} from "./orderEdits";

/** A text field with its error message, if any, below it. */
function Field(props: Omit<TextInputProps, "invalid"> & { error?: string; note?: ReactNode; className?: string }) {
  const { t } = useTranslation();
  const { error, note, className, ...input } = props;
  return (
    <div className={`flex flex-col gap-1 ${className ?? ""}`}>
      <TextInput {...input} invalid={error !== undefined} />
      {note}
      {error && <p className="text-xs text-danger-fg">{t(error)}</p>}
    </div>
  );
}

function Section(props: { title: string; children: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-3">
      <legend className="mb-2 text-xs font-semibold tracking-wide text-muted uppercase">{props.title}</legend>
      {props.children}
    </fieldset>
  );
}

function FormShell(props: { hint: string; onSave: () => void; onCancel: () => void; children: ReactNode; label: string }) {
  const { t } = useTranslation();
  return (
    <form
      aria-label={props.label}
      noValidate
      className="flex flex-col gap-4"
      onSubmit={(e) => {
        e.preventDefault();
        props.onSave();
      }}
    >
      <p className="rounded-lg bg-info/10 px-3 py-2 text-xs text-info-fg">{props.hint}</p>
      {props.children}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={props.onCancel}>
          {t("orderDetails.form.cancel")}
        </Button>
        <Button variant="primary" type="submit">
          {t("orderDetails.form.save")}
        </Button>
      </div>
    </form>
  );
}

/** The form's values and its field maker; errors show once a save was tried. */
function useEditForm<F extends Record<keyof F, string>>(start: () => F, validate: (form: F) => FormErrors<keyof F & string>, labels: string) {
  const { t } = useTranslation();
  const [form, setForm] = useState(start);
  const [tried, setTried] = useState(false);
  const errors = validate(form);
  const shown: FormErrors<keyof F & string> = tried ? errors : {};
  return {
    form,
    field: (name: keyof F & string, extra: Partial<TextInputProps> = {}) => (
      <Field
        label={t(`${labels}.${name}`)}
        value={form[name]}
        onChange={(v) => setForm((f) => ({ ...f, [name]: name === "country" ? countryInput(v) : v }))}
        error={shown[name]}
        {...extra}
      />
    ),
    /** Marks the attempt; the form when it is valid, else null. */
    attempt: (): F | null => {
      setTried(true);
      return Object.keys(errors).length === 0 ? form : null;
    },
  };
}

/** Street, postal code with city, and the two-letter country. */
function AddressFields(props: { title: string; field: (name: "street" | "postalCode" | "city" | "country", extra?: Partial<TextInputProps>) => ReactNode }) {
  return (
    <Section title={props.title}>
      {props.field("street")}
      <div className="grid grid-cols-[8rem_1fr] gap-3">
        {props.field("postalCode")}
        {props.field("city")}
      </div>
      {props.field("country", { maxLength: 2 })}
    </Section>
  );
}

export function CustomerEditForm(props: {
  customer: OrderCustomer;
  platform: string;
  onSave: (customer: OrderCustomer) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const edit = useEditForm(() => customerForm(props.customer), (f) => validateCustomer(f, props.customer), "orderDetails.customer.form");
  const platform = platformName(props.platform);
  const field = edit.field;
  return (
    <FormShell
      label={t("orderDetails.customer.title")}
      hint={t("orderDetails.customer.form.hint", { platform })}
      onCancel={props.onCancel}
      onSave={() => {
        const valid = edit.attempt();
        if (valid) props.onSave(customerFromForm(valid, props.customer));
      }}
    >
      {field("name", { autoComplete: "off" })}
      {field("company")}
      {field("phone", { type: "tel" })}
      {props.customer.emailLocked ? (
        <Field
          label={t("orderDetails.customer.form.email")}
          value={edit.form.email}
          onChange={() => undefined}
          disabled
          note={<p className="text-xs text-muted">{t("orderDetails.customer.form.emailLocked", { platform })}</p>}
        />
      ) : (
        field("email", { type: "email" })
      )}
      {props.customer.pickupPoint && <Section title={t("orderDetails.customer.pickupPoint")}>{field("pointId")}</Section>}
      <AddressFields title={t("orderDetails.customer.deliveryAddress")} field={field} />
    </FormShell>
  );
}

export function InvoiceDataForm(props: {
  current: OrderInvoiceData | null;
  delivery: OrderAddress | null;
  platform: string;
  onSave: (invoice: OrderInvoiceData) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const edit = useEditForm(() => invoiceForm(props.current, props.delivery), validateInvoice, "orderDetails.invoice.form");
  const field = edit.field;
  return (
    <FormShell
      label={t("orderDetails.invoice.title")}
      hint={t("orderDetails.invoice.form.hint", { platform: platformName(props.platform) })}
      onCancel={props.onCancel}
      onSave={() => {
        const valid = edit.attempt();
        if (valid) props.onSave(invoiceFromForm(valid));
      }}
    >
      <Section title={t("orderDetails.invoice.form.buyer")}>
        {field("nip", { inputMode: "numeric" })}
        {field("company")}
        {field("name")}
      </Section>
      <AddressFields title={t("orderDetails.invoice.form.address")} field={field} />
    </FormShell>
  );
}
