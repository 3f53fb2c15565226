import { NewInvoiceScreen } from "./InvoiceEditors";

/** The route "nowa": a new invoice. */
export default function NewInvoiceRoute() {
  return <NewInvoiceScreen />;
}
