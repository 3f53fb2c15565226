// A failure told in the user's words, under a form or a list; nothing when there is none.
import { useErrorMessage } from "./errorTable";

export function FailureAlert(props: { failure: unknown }) {
  const describe = useErrorMessage();
  if (props.failure === null || props.failure === undefined) return null;
  return (
    <p role="alert" className="text-sm text-danger-fg">
      {describe(props.failure)}
    </p>
  );
}
