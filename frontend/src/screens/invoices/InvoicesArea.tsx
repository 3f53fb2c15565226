// The invoices route: the list of one KSeF account's invoices, and in its place an open invoice,
// an editor or a correction while one of those child routes is active.
import { useOutlet } from "react-router";
import { InvoicesList } from "./InvoicesScreen";

export default function InvoicesArea() {
  const child = useOutlet();
  return (
    <>
      <InvoicesList childOpen={child !== null} />
      {child}
    </>
  );
}
