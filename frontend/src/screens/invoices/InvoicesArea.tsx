// The invoices route: an open invoice or editor in place of the list; the list itself comes with
// the KSeF sending screens, so until then the route alone shows the placeholder.
import { useOutlet } from "react-router";
import Placeholder from "../Placeholder";

export default function InvoicesArea() {
  const child = useOutlet();
  return child ?? <Placeholder titleKey="nav.invoices" />;
}
